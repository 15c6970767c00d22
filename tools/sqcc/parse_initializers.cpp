// Initialisers: a global's bytes, known at load time, and a local's
// initial value as assignments.
#include "tools/sqcc/c_parser.h"

#include <algorithm>

namespace sqcc_parser {

// Parses one initialiser recursively. A '{' opens a list whose entries may start with designators
// ('.name' or '[index]') and then hold a nested initialiser; anything else is a single assignment
// expression. A trailing comma is accepted: in "{1,}" the ',' is expected after 1, and the loop
// then accepts '}'.
std::unique_ptr<Initializer> Parser::parse_initializer() {
    Nesting nesting(*this);
    auto init = std::make_unique<Initializer>();
    init->pos = peek().pos;
    if (!accept("{")) {
        init->expr = assignment();
        return init;
    }
    init->is_list = true;
    while (!accept("}")) {
        Initializer::Entry entry;
        while (is(".") || is("[")) {
            Initializer::Designator d;
            d.pos = peek().pos;
            if (accept(".")) {
                d.member = identifier("a member name");
            } else {
                // is() only peeks, so the '[' is skipped by hand; the index must be a constant
                // expression, evaluated while parsing.
                ++i_;
                d.index = constant_expression();
                d.is_index = true;
                expect("]");
            }
            entry.designators.push_back(std::move(d));
        }
        // '=' is required only after designators, as in ".x = 1" or "[2] = 5"; a plain value takes
        // none.
        if (!entry.designators.empty()) expect("=");
        entry.value = parse_initializer();
        init->entries.push_back(std::move(entry));
        // A comma is needed only when the list goes on, which is what lets a trailing comma before
        // '}' through.
        if (!is("}")) expect(",");
    }
    return init;
}

namespace {

// Unions count too, since they are Struct types with is_union set.
bool is_aggregate(const Type* t) { return t->kind == TypeKind::Array || t->kind == TypeKind::Struct; }

bool is_string(const Node* e) { return e->kind == NodeKind::String; }

// Whether e is a string literal that can initialise an array of type t: of
// chars, or of units of its width.
bool string_for(const Type* t, const Node* e) {
    // Byte arrays take only byte strings. Other integer arrays take only wide strings whose unit
    // has the same size, for example a 4-byte int array with a string of 4-byte units.
    if (t->kind != TypeKind::Array || !is_string(e)) return false;
    const Type* unit = e->type->base;
    if (is_byte(t->base)) return is_byte(unit);
    return t->base->kind == TypeKind::Int && !is_byte(unit) && size_of(t->base) == size_of(unit);
}

// The string's units (a char's byte, or width bytes big-endian).
std::vector<std::int64_t> string_units(const Node* e) {
    // Splits the text into width-sized units read big-endian. With width 2, the bytes 0x00 0x41
    // give 65. Bytes left over that do not fill a unit are dropped.
    std::int64_t width = size_of(e->type->base);
    std::vector<std::int64_t> units;
    for (std::size_t k = 0; k + static_cast<std::size_t>(width) <= e->text.size(); k += static_cast<std::size_t>(width)) {
        std::int64_t u = 0;
        for (std::int64_t b = 0; b < width; ++b) u = u * 256 + static_cast<unsigned char>(e->text[k + static_cast<std::size_t>(b)]);
        // One-byte units are sign-extended through signed char, so byte 0xFF yields -1; callers
        // that want a byte value mask it back.
        units.push_back(width == 1 ? static_cast<signed char>(u) : u);
    }
    return units;
}

// Where the fill of an aggregate stands: the element it comes to next.
struct Frame {
    Type* type;
    std::int64_t offset;
    std::int64_t index;
    std::vector<InitLeaf::Step> path;
};

bool exhausted(const Frame& f) {
    // An array with negative length has unknown length and is never exhausted.
    if (f.type->kind == TypeKind::Array) return f.type->length >= 0 && f.index >= f.type->length;
    return f.index >= static_cast<std::int64_t>(f.type->members.size());
}

Type* element_type(const Frame& f) {
    // For a struct, f.index must be in range, so callers check exhausted() first.
    return f.type->kind == TypeKind::Array ? f.type->base : f.type->members[static_cast<std::size_t>(f.index)].type;
}

std::int64_t element_offset(const Frame& f) {
    if (f.type->kind == TypeKind::Array) return f.offset + f.index * size_of(f.type->base);
    return f.offset + f.type->members[static_cast<std::size_t>(f.index)].offset;
}

std::vector<InitLeaf::Step> element_path(const Frame& f) {
    std::vector<InitLeaf::Step> path = f.path;
    // Array steps carry the index and a null member; member steps carry the member and index 0.
    if (f.type->kind == TypeKind::Array)
        path.push_back({nullptr, f.index});
    else
        path.push_back({&f.type->members[static_cast<std::size_t>(f.index)], 0});
    return path;
}

// A union takes one member: after it, it is full.
void advance(Frame& f) {
    // Setting index to the member count makes exhausted() true at once, so the next value moves on
    // to the parent.
    if (f.type->kind == TypeKind::Struct && f.type->is_union)
        f.index = static_cast<std::int64_t>(f.type->members.size());
    else
        ++f.index;
}

}  // namespace

// Walks a braced list against type, producing one InitLeaf per scalar, string or whole-struct
// value. A stack of Frames follows values through elided braces. When length is given, it receives
// the highest top-level index plus one, which sizes an array of unknown length.
void Parser::fill(Type* type, std::int64_t offset, const std::vector<InitLeaf::Step>& path, Initializer& list,
                  std::vector<InitLeaf>& leaves, std::int64_t* length) {
    Nesting nesting(*this);
    std::vector<Frame> stack = {{type, offset, 0, path}};
    auto seen = [&]() {
        // Only the outermost frame counts. For "int a[] = {[5] = 1, 2}" it records 6 and then 7.
        if (length && stack.size() == 1) *length = std::max(*length, stack[0].index + 1);
    };
    for (Initializer::Entry& entry : list.entries) {
        if (!entry.designators.empty()) {
            // Designators are relative to this list's own type, so frames pushed by brace elision
            // are dropped first.
            stack.resize(1);
            for (std::size_t k = 0; k < entry.designators.size(); ++k) {
                const Initializer::Designator& d = entry.designators[k];
                Frame& f = stack.back();
                if (d.is_index) {
                    if (f.type->kind != TypeKind::Array) fail(d.pos, "array index in non-array initializer");
                    // A negative index is rejected. An index past a known length is rejected too,
                    // but an unknown-length array takes any non-negative index.
                    if (d.index < 0 || (f.type->length >= 0 && d.index >= f.type->length))
                        fail(d.pos, "array index in initializer exceeds array bounds");
                    f.index = d.index;
                } else {
                    if (f.type->kind != TypeKind::Struct)
                        fail(d.pos, "field name not in record or union initializer");
                    auto& ms = f.type->members;
                    auto at = std::find_if(ms.begin(), ms.end(), [&](const Member& m) { return m.name == d.member; });
                    if (at == ms.end()) fail(d.pos, "unknown field '" + d.member + "' specified in initializer");
                    // The member's position becomes the index, so later undesignated values
                    // continue with the following member.
                    f.index = at - ms.begin();
                }
                // Called after each designator, but it updates length only for the first, while
                // the stack holds one frame.
                seen();
                if (k + 1 < entry.designators.size()) {
                    if (!is_aggregate(element_type(f))) fail(entry.designators[k + 1].pos, "field name not in record or union initializer");
                    // Descends into the designated element, so "[1].y = 3" continues in that
                    // element's members for later values.
                    stack.push_back({element_type(f), element_offset(f), 0, element_path(f)});
                }
            }
        }
        Initializer& value = *entry.value;
        while (true) {
            Frame& f = stack.back();
            // An exhausted inner frame is popped and its parent advanced. For struct {int a[2];
            // int b;} = {1, 2, 3}, the 3 pops a's frame and lands in b. Running out at the top
            // level is an error.
            if (exhausted(f)) {
                if (stack.size() == 1) {
                    fail(value.pos, f.type->kind == TypeKind::Array ? "excess elements in array initializer"
                                                                    : "excess elements in struct initializer");
                }
                stack.pop_back();
                advance(stack.back());
                continue;
            }
            seen();
            Type* sub = element_type(f);
            if (value.is_list) {
                // A braced value takes its element alone: aggregates are filled recursively with a
                // fresh stack, and scalars go to leaf(), which unwraps the braces.
                if (is_aggregate(sub)) {
                    // A braced list sets the whole element: earlier values in it go.
                    std::int64_t begin = element_offset(f), end = begin + size_of(sub);
                    // Removes every earlier leaf whose offset lies in the element's byte range
                    // [begin, end).
                    leaves.erase(std::remove_if(leaves.begin(), leaves.end(),
                                                [&](const InitLeaf& l) { return l.offset >= begin && l.offset < end; }),
                                 leaves.end());
                    fill(sub, begin, element_path(f), value, leaves, nullptr);
                } else {
                    leaf(sub, element_offset(f), element_path(f), value, leaves);
                }
                advance(f);
                break;
            }
            Node* e = value.expr.get();
            // A struct expression of the same type, or a matching string, initialises the element
            // as one leaf instead of opening it.
            bool whole = (sub->kind == TypeKind::Struct && e->type->kind == TypeKind::Struct && same_type(sub, e->type)) ||
                         string_for(sub, e);
            if (is_aggregate(sub) && !whole) {
                // Braces left out: the aggregate's elements take the values.
                stack.push_back({sub, element_offset(f), 0, element_path(f)});
                continue;
            }
            leaf(sub, element_offset(f), element_path(f), value, leaves);
            advance(f);
            break;
        }
    }
}

// Records one value for a scalar or whole-element place, replacing any earlier leaf that covers
// the same bytes or bits.
void Parser::leaf(Type* type, std::int64_t offset, const std::vector<InitLeaf::Step>& path, Initializer& value,
                  std::vector<InitLeaf>& leaves) {
    Initializer* v = &value;
    // A scalar in braces: { x } (further values are excess).
    while (v->is_list) {
        if (v->entries.empty()) fail(v->pos, "empty scalar initializer");
        if (v->entries.size() > 1) warn(v->entries[1].value->pos, "excess elements in scalar initializer");
        // Nested braces such as "{{x}}" are unwrapped down to the first entry.
        v = v->entries[0].value.get();
    }
    // At least 1, so a zero-size place still overlaps its own offset.
    std::int64_t size = std::max<std::int64_t>(size_of(type), 1);
    // field is set only when the last step names a bit-field member.
    const Member* field = !path.empty() && path.back().member && path.back().member->bit_width ? path.back().member : nullptr;
    // A later value for the same place replaces an earlier one (bit-fields
    // sharing a word are different places).
    leaves.erase(std::remove_if(leaves.begin(), leaves.end(),
                                [&](const InitLeaf& l) {
                                    std::int64_t lsize = std::max<std::int64_t>(size_of(l.type), 1);
                                    // Leaves whose byte ranges do not intersect are kept.
                                    if (!(l.offset < offset + size && offset < l.offset + lsize)) return false;
                                    const Member* other = !l.path.empty() && l.path.back().member &&
                                                                  l.path.back().member->bit_width
                                                              ? l.path.back().member
                                                              : nullptr;
                                    // If either side is not a bit-field, any byte overlap
                                    // replaces. Two bit-fields replace only when their bit ranges
                                    // meet, so bits 0-3 and 4-7 of one word both stay.
                                    if (!field || !other) return true;
                                    return other->bit_offset < field->bit_offset + field->bit_width &&
                                           field->bit_offset < other->bit_offset + other->bit_width;
                                }),
                 leaves.end());
    leaves.push_back({type, offset, path, std::move(v->expr), v->pos});
}

// Parses the initialiser and flattens it into leaves with byte offsets and paths. As a side effect
// it fixes v->type for arrays declared without a length.
std::vector<InitLeaf> Parser::initializer_leaves(Variable* v) {
    std::vector<InitLeaf> leaves;
    std::unique_ptr<Initializer> init = parse_initializer();
    Type* type = v->type;
    bool unknown_length = type->kind == TypeKind::Array && type->length < 0;
    // A string in braces: char s[] = {"text"}.
    if (init->is_list && init->entries.size() == 1 && init->entries[0].designators.empty() &&
        !init->entries[0].value->is_list && string_for(type, init->entries[0].value->expr.get()))
        init = std::move(init->entries[0].value);
    if (!init->is_list) {
        Node* e = init->expr.get();
        if (unknown_length) {
            if (!string_for(type, e)) fail(init->pos, "invalid initializer");
            // The array takes the length of the string literal's array type.
            v->type = array_of(type->base, e->type->length);
        } else if (type->kind == TypeKind::Array && !string_for(type, e)) {
            fail(init->pos, "invalid initializer");
        }
        // A single value becomes one leaf with an empty path that covers the whole variable. It
        // uses v->type, which may have just been resized.
        leaves.push_back({v->type, 0, {}, std::move(init->expr), init->pos});
        return leaves;
    }
    if (!is_aggregate(type)) {
        // Braces around a scalar variable, as in "int x = {5}".
        leaf(type, 0, {}, *init, leaves);
        return leaves;
    }
    // Starts at 0, so an unknown-length array with an empty list gets length 0.
    std::int64_t length = 0;
    fill(type, 0, {}, *init, leaves, unknown_length ? &length : nullptr);
    if (unknown_length) v->type = array_of(type->base, length);
    return leaves;
}

void Parser::global_initializer(Variable* v) {
    v->has_init = true;
    // Each leaf is turned into load-time data items in v->init.
    for (InitLeaf& l : initializer_leaves(v)) constant_leaf(v, l);
}

void Parser::constant_leaf(Variable* v, InitLeaf& l) {
    Node* e = l.expr.get();
    if (l.type->kind == TypeKind::Array) {  // a string into an array
        std::vector<std::int64_t> units = string_units(e);
        std::int64_t width = size_of(l.type->base);
        // Units past the array's length are dropped, so char s[3] = "abcd" emits three items. The
        // bytes after a shorter string are not emitted.
        for (std::size_t k = 0; k < units.size() && static_cast<std::int64_t>(k) < l.type->length; ++k) {
            // Byte units are masked back to unsigned, so -1 is stored as 255.
            std::int64_t unit = width == 1 ? static_cast<unsigned char>(units[k]) : units[k];
            v->init.push_back({l.offset + static_cast<std::int64_t>(k) * width, static_cast<int>(width), std::to_string(unit)});
        }
        return;
    }
    if (l.type->kind == TypeKind::Struct) fail(l.pos, "initializer element is not constant");
    // Converted to the leaf's type before evaluation, so the stored value has the target's type.
    NodePtr converted = convert_for_assignment(std::move(l.expr), l.type, "initialization");
    e = converted.get();
    std::string value;
    std::int64_t number;
    double d;
    if (is_floating(l.type)) {
        if (!const_eval_float(e, d)) fail(l.pos, "initializer element is not constant");
        // A floating value is stored as the integer form of its bit pattern.
        v->init.push_back({l.offset, static_cast<int>(size_of(l.type)), std::to_string(static_cast<std::int64_t>(floating_bits(l.type, d)))});
        return;
    }
    if (l.type->bit_width && const_eval(e, number)) {
        // A bit-field's bits, added into the word it shares.
        const Member* m = l.path.back().member;
        std::uint64_t bits = static_cast<std::uint64_t>(number);
        // Masked to the field's width; a 64-bit field is left unmasked because shifting by 64 is
        // undefined. Width 3 and value 13 give 5, and offset 4 then gives 0x50.
        if (m->bit_width < 64) bits &= (std::uint64_t{1} << m->bit_width) - 1;
        bits <<= m->bit_offset;
        // Bit-fields sharing a word are ORed into the 8-byte item already at that offset.
        for (Variable::InitItem& item : v->init)
            if (item.offset == l.offset && item.size == 8) {
                item.value = std::to_string(static_cast<std::int64_t>(static_cast<std::uint64_t>(std::stoll(item.value)) | bits));
                return;
            }
        v->init.push_back({l.offset, 8, std::to_string(static_cast<std::int64_t>(bits))});
        return;
    }
    if (const_eval(e, number)) {
        number = truncate_to(l.type, number);
        value = std::to_string(number);
    } else if (!address_constant(e, value)) {
        fail(l.pos, "initializer element is not constant");
    } else if (size_of(l.type) < 8) {
        fail(l.pos, "initializer element is not computable at load time");
    }
    // Items are at most 8 bytes wide.
    v->init.push_back({l.offset, static_cast<int>(std::min<std::int64_t>(8, size_of(l.type))), value});
}

bool Parser::address_constant(Node* e, std::string& out) {
    std::string label;
    std::int64_t offset = 0;
    if (!address_of_constant(e, label, offset)) return false;
    // Label L with offset 8 gives "L + 8", with offset -8 gives "L - 8", and with offset 0 gives
    // just "L".
    out = offset ? label + " + " + std::to_string(offset) : label;
    if (offset < 0) out = label + " - " + std::to_string(-offset);
    return true;
}

// Recognises addresses known at load time: casts of them, strings, functions, &lvalue, and pointer
// plus or minus a constant. It accumulates a label and a byte offset.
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
            // The constant is scaled by the pointee size: p + 3 on an int* with 4-byte int adds
            // 12.
            offset += (e->op == "+" ? n : -n) * size_of(e->type->base);
            return true;
        }
        return false;
    default: return false;
    }
}

// Finds the label and byte offset of an lvalue with a fixed address. Only globals, strings,
// functions, their members, and dereferences of constant addresses qualify.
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
        // Taking a function's address marks it as both address_taken and used.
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

// Turns a local's initialiser into assignment statements appended to out.
void Parser::local_initializer(Variable* v, const SourcePos& pos, std::vector<NodePtr>& out) {
    bool aggregate = is_aggregate(v->type);
    std::vector<InitLeaf> leaves = initializer_leaves(v);
    // A single leaf with an empty path assigns the whole variable, so no zeroing is needed except
    // for a string, which is handled below.
    if (aggregate && !(leaves.size() == 1 && leaves[0].path.empty())) {
        // Zeroed first: what the initialiser leaves out is zero.
        NodePtr zero = node(NodeKind::MemZero, pos);
        zero->lhs = var_node(v, pos);
        zero->type = void_;
        out.push_back(expression_statement(std::move(zero)));
    }
    for (InitLeaf& l : leaves) {
        // Rebuilds the lvalue for this leaf by applying each member or index step to the variable.
        auto place = [&]() {
            NodePtr n = var_node(v, pos);
            for (const InitLeaf::Step& step : l.path)
                n = step.member ? member_node(std::move(n), step.member, pos) : index_node(std::move(n), step.index, pos);
            return n;
        };
        if (l.type->kind == TypeKind::Array) {  // a string into an array
            std::vector<std::int64_t> units = string_units(l.expr.get());
            if (aggregate && l.path.empty()) {
                // A string that fills the whole array is zeroed first, so the bytes after it are
                // zero.
                NodePtr zero = node(NodeKind::MemZero, pos);
                zero->lhs = var_node(v, pos);
                zero->type = void_;
                out.push_back(expression_statement(std::move(zero)));
            }
            for (std::size_t k = 0; k < units.size() && static_cast<std::int64_t>(k) < l.type->length; ++k) {
                // Zero units are skipped because the memory was already zeroed, either above or by
                // the zeroing before the loop.
                if (units[k] == 0) continue;
                out.push_back(expression_statement(assign(index_node(place(), static_cast<std::int64_t>(k), pos),
                                                          number(units[k], pos), pos)));
            }
            continue;
        }
        std::int64_t n;
        // Constant zeros inside a zeroed aggregate need no store.
        if (aggregate && !l.path.empty() && const_eval(l.expr.get(), n) && n == 0) continue;
        out.push_back(expression_statement(assign(place(), std::move(l.expr), l.pos, "initialization")));
    }
}

}  // namespace sqcc_parser
