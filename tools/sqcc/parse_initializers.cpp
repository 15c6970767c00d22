// Initialisers: a global's bytes, known at load time, and a local's
// initial value as assignments.
#include "tools/sqcc/c_parser.h"

namespace sqcc_parser {

void Parser::global_initializer(Variable* v) {
    v->has_init = true;
    if (v->type->kind == TypeKind::Array && v->type->length < 0) {
        std::int64_t count = 0;
        if (peek().kind == CTokenKind::String && is_byte(v->type->base)) {
            count = static_cast<std::int64_t>(string_literal_bytes().size()) + 1;
        } else if (is("{")) {
            count = count_elements();
        } else {
            fail_here("invalid initializer");
        }
        v->type = array_of(v->type->base, count);
    }
    constant_initializer(v, v->type, 0);
}

std::string Parser::string_literal_bytes() {
    std::size_t k = i_;
    std::string bytes;
    while (t_[k].kind == CTokenKind::String) bytes += t_[k++].text;
    return bytes;
}

std::int64_t Parser::count_elements() {
    std::size_t k = i_ + 1;
    int depth = 0;
    std::int64_t count = 0;
    bool any = false;
    for (;; ++k) {
        const CToken& t = t_[k];
        if (t.kind == CTokenKind::End) break;
        if (t.kind == CTokenKind::Punct && (t.text == "{" || t.text == "(" || t.text == "[")) ++depth;
        if (t.kind == CTokenKind::Punct && (t.text == "}" || t.text == ")" || t.text == "]")) {
            if (depth == 0) break;
            --depth;
        }
        if (depth == 0 && t.kind == CTokenKind::Punct && t.text == ",") {
            ++count;
            any = false;
            continue;
        }
        any = true;
    }
    return count + (any ? 1 : 0);
}

void Parser::aggregate_elements(Type* type, const std::function<void(std::size_t)>& element) {
    bool braces = accept("{");
    if (type->kind == TypeKind::Array) {
        for (std::int64_t k = 0; braces ? !is("}") : k < type->length; ++k) {
            if (k > 0 && braces) {
                expect(",");
                if (is("}")) break;
            }
            if (k >= type->length) fail_here("excess elements in array initializer");
            element(static_cast<std::size_t>(k));
            if (!braces) {
                // Without braces the array ends at its length or where the
                // outer initialiser goes on (a trailing comma is the outer's).
                if (!is(",") || is("}", 1) || k + 1 >= type->length) break;
                expect(",");
            }
        }
        if (braces) expect("}");
        return;
    }
    for (std::size_t k = 0; k < type->members.size(); ++k) {
        if (braces && is("}")) break;
        if (k > 0) {
            if (braces) {
                expect(",");
                if (is("}")) break;
            } else if (!is(",") || is("}", 1)) {
                break;
            } else {
                expect(",");
            }
        }
        element(k);
    }
    if (braces) {
        if (is(",") && !is("}", 1)) fail(peek(1).pos, "excess elements in struct initializer");
        accept(",");
        expect("}");
    }
}

void Parser::constant_initializer(Variable* v, Type* type, std::int64_t offset) {
    Nesting nesting(*this);
    if (is("{") && is(".", 1)) fail(peek(1).pos, "designated initializers are not supported");
    if (is("{") && is("[", 1)) fail(peek(1).pos, "designated initializers are not supported");
    if (type->kind == TypeKind::Array) {
        if (peek().kind == CTokenKind::String && is_byte(type->base)) {
            std::string bytes = string_literal_bytes();
            while (peek().kind == CTokenKind::String) next();
            for (std::size_t k = 0; k < bytes.size() && static_cast<std::int64_t>(k) < type->length; ++k)
                v->init.push_back({offset + static_cast<std::int64_t>(k), 1,
                                   std::to_string(static_cast<unsigned char>(bytes[k]))});
            return;
        }
        std::int64_t element = size_of(type->base);
        aggregate_elements(type, [&](std::size_t k) {
            constant_initializer(v, type->base, offset + static_cast<std::int64_t>(k) * element);
        });
        return;
    }
    if (type->kind == TypeKind::Struct) {
        aggregate_elements(type, [&](std::size_t k) {
            constant_initializer(v, type->members[k].type, offset + type->members[k].offset);
        });
        return;
    }
    bool braces = accept("{");
    SourcePos pos = peek().pos;
    NodePtr e = assignment();
    if (braces) {
        accept(",");
        expect("}");
    }
    std::string value;
    std::int64_t number;
    if (const_eval(e.get(), number)) {
        if (type->kind == TypeKind::Pointer && number != 0)
            warn(pos, "initialization of '" + type_name(type) + "' from '" + type_name(e->type) +
                          "' makes pointer from integer without a cast");
        number = truncate_to(type, number);
        value = std::to_string(number);
    } else if (!address_constant(e.get(), value)) {
        fail(pos, "initializer element is not constant");
    } else if (is_byte(type) || type->kind == TypeKind::Int) {
        if (is_byte(type)) fail(pos, "initializer element is not computable at load time");
    }
    v->init.push_back({offset, is_byte(type) ? 1 : 8, value});
}

bool Parser::address_constant(Node* e, std::string& out) {
    std::string label;
    std::int64_t offset = 0;
    if (!address_of_constant(e, label, offset)) return false;
    out = offset ? label + " + " + std::to_string(offset) : label;
    if (offset < 0) out = label + " - " + std::to_string(-offset);
    return true;
}

bool Parser::address_of_constant(Node* e, std::string& label, std::int64_t& offset) {
    switch (e->kind) {
    case NodeKind::Cast: return address_of_constant(e->lhs.get(), label, offset);
    case NodeKind::String:
    case NodeKind::FuncRef: return lvalue_constant(e, label, offset);  // an array or function stands for its address
    case NodeKind::AddressOf: return lvalue_constant(e->lhs.get(), label, offset);
    case NodeKind::Binary:
        if ((e->op == "+" || e->op == "-") && e->type->kind == TypeKind::Pointer) {
            std::int64_t n;
            if (!const_eval(e->rhs.get(), n) || !address_of_constant(e->lhs.get(), label, offset)) return false;
            offset += (e->op == "+" ? n : -n) * size_of(e->type->base);
            return true;
        }
        return false;
    default: return false;
    }
}

bool Parser::lvalue_constant(Node* e, std::string& label, std::int64_t& offset) {
    switch (e->kind) {
    case NodeKind::Var:
        if (!e->var->is_global) return false;
        label = e->var->label;
        return true;
    case NodeKind::String:
        label = intern_string(e->text);
        return true;
    case NodeKind::FuncRef:
        label = e->func->label;
        e->func->address_taken = true;
        e->func->used = true;
        return true;
    case NodeKind::Member:
        if (!lvalue_constant(e->lhs.get(), label, offset)) return false;
        offset += e->member->offset;
        return true;
    case NodeKind::Deref: return address_of_constant(e->lhs.get(), label, offset);
    default: return false;
    }
}

void Parser::local_initializer(Variable* v, const SourcePos& pos, std::vector<NodePtr>& out) {
    if (v->type->kind == TypeKind::Array && v->type->length < 0) {
        std::int64_t count = 0;
        if (peek().kind == CTokenKind::String && is_byte(v->type->base))
            count = static_cast<std::int64_t>(string_literal_bytes().size()) + 1;
        else if (is("{"))
            count = count_elements();
        else
            fail_here("invalid initializer");
        v->type = array_of(v->type->base, count);
    }
    if (v->type->kind == TypeKind::Array || v->type->kind == TypeKind::Struct) {
        if (v->type->kind == TypeKind::Struct && !is("{")) {
            NodePtr e = assignment();
            out.push_back(expression_statement(assign(var_node(v, pos), std::move(e), pos, "initialization")));
            return;
        }
        NodePtr zero = node(NodeKind::MemZero, pos);
        zero->lhs = var_node(v, pos);
        zero->type = void_;
        out.push_back(expression_statement(std::move(zero)));
        local_aggregate(v, v->type, [&, v, pos]() { return var_node(v, pos); }, out);
        return;
    }
    bool braces = accept("{");
    NodePtr e = assignment();
    if (braces) {
        accept(",");
        expect("}");
    }
    out.push_back(expression_statement(assign(var_node(v, pos), std::move(e), pos, "initialization")));
}

void Parser::local_aggregate(Variable* v, Type* type, const Place& place, std::vector<NodePtr>& out) {
    Nesting nesting(*this);
    if (is("{") && (is(".", 1) || is("[", 1))) fail(peek(1).pos, "designated initializers are not supported");
    SourcePos pos = peek().pos;
    if (type->kind == TypeKind::Array) {
        if (peek().kind == CTokenKind::String && is_byte(type->base)) {
            std::string bytes = string_literal_bytes();
            while (peek().kind == CTokenKind::String) next();
            for (std::size_t k = 0; k < bytes.size() && static_cast<std::int64_t>(k) < type->length; ++k) {
                if (bytes[k] == 0) continue;
                out.push_back(expression_statement(assign(index_node(place(), static_cast<std::int64_t>(k), pos),
                                                          number(static_cast<signed char>(bytes[k]), pos), pos)));
            }
            return;
        }
        aggregate_elements(type, [&](std::size_t k) {
            auto at = static_cast<std::int64_t>(k);
            local_aggregate(v, type->base, [&, at, pos]() { return index_node(place(), at, pos); }, out);
        });
        return;
    }
    if (type->kind == TypeKind::Struct) {
        aggregate_elements(type, [&](std::size_t k) {
            const Member* m = &type->members[k];
            local_aggregate(v, m->type, [&, m, pos]() { return member_node(place(), m, pos); }, out);
        });
        return;
    }
    bool braces = accept("{");
    NodePtr e = assignment();
    if (braces) {
        accept(",");
        expect("}");
    }
    std::int64_t n;
    if (const_eval(e.get(), n) && n == 0) return;  // already zero
    out.push_back(expression_statement(assign(place(), std::move(e), pos, "initialization")));
}

}  // namespace sqcc_parser
