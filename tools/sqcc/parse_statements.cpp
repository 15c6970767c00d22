// Statements, and where control can flow (for the missing-return warning).
#include <algorithm>

#include "tools/sqcc/c_parser.h"

namespace sqcc_parser {

// Whether control can fall off the end of s. return, break, continue and goto never do.
bool Parser::completes(const Node* s) {
    std::int64_t v;
    switch (s->kind) {
    case NodeKind::Return:
    case NodeKind::Break:
    case NodeKind::Continue:
    case NodeKind::Goto: return false;
    // A call that never_returns reports ends the flow.
    case NodeKind::ExprStmt: return !never_returns(s->lhs.get());
    case NodeKind::Block: {
        bool reachable = true;
        for (const auto& c : s->list) {
            // A case or label can be reached by a jump, so code after an earlier return counts
            // again from there.
            if (c->kind == NodeKind::Case || c->kind == NodeKind::Label) reachable = true;  // entered by a jump
            if (reachable) reachable = completes(c.get());
        }
        return reachable;
    }
    // An if without else can always skip its body.
    case NodeKind::If: return !s->els || completes(s->then.get()) || completes(s->els.get());
    case NodeKind::While:
    case NodeKind::For: {
        // No condition, or a constant non-zero one, loops forever unless the body breaks out.
        bool forever = !s->cond || (const_eval(s->cond.get(), v) && v != 0);
        return !forever || jumps_out(s->then.get(), "break");
    }
    case NodeKind::DoWhile: {
        // A break leaves the loop. Otherwise a constant true condition never exits, and a
        // condition that can be false is reached only by falling through the body or by continue.
        if (jumps_out(s->then.get(), "break")) return true;
        if (const_eval(s->cond.get(), v) && v != 0) return false;
        return completes(s->then.get()) || jumps_out(s->then.get(), "continue");
    }
    case NodeKind::Switch: {
        bool has_default = false;
        for (const Node* c : s->cases) has_default = has_default || c->is_default;
        // Without default, the switch can skip its body entirely.
        return !has_default || completes(s->then.get()) || jumps_out(s->then.get(), "break");
    }
    case NodeKind::Case:
    case NodeKind::Label: return completes(s->then.get());
    default: return true;
    }
}

// Whether a break or continue inside s leaves s's own enclosing loop. Nested loops catch both. A
// nested switch catches break but lets continue through.
bool Parser::jumps_out(const Node* s, const char* kind) {
    if (!s) return false;
    bool is_break = std::string(kind) == "break";
    switch (s->kind) {
    case NodeKind::Break: return is_break;
    case NodeKind::Continue: return !is_break;
    case NodeKind::While:
    case NodeKind::DoWhile:
    case NodeKind::For: return false;
    case NodeKind::Switch: return !is_break && jumps_out(s->then.get(), kind);
    case NodeKind::Block:
        for (const auto& c : s->list)
            if (jumps_out(c.get(), kind)) return true;
        return false;
    case NodeKind::If: return jumps_out(s->then.get(), kind) || jumps_out(s->els.get(), kind);
    case NodeKind::Case:
    case NodeKind::Label: return jumps_out(s->then.get(), kind);
    default: return false;
    }
}

void Parser::close_scope() {
    for (auto& [name, symbol] : scopes_.back().names)
        if (symbol.var) symbol.var->scope_last = t_[i_ - 1].pos.line;
    scopes_.pop_back();
}

NodePtr Parser::compound_statement() {
    SourcePos pos = peek().pos;
    expect("{");
    NodePtr block = node(NodeKind::Block, pos);
    scopes_.emplace_back();
    bool after_mistake = false;
    while (!accept("}")) {
        if (peek().kind == CTokenKind::End) fail_here("expected '}' before end of input");
        // Depths are saved so a failed statement cannot leave scopes, switches or loop counts
        // pushed.
        std::size_t scopes = scopes_.size(), switches = switches_.size();
        int loops = loops_;
        try {
            // A statement that went wrong is reported and skipped; the
            // 'else' of an 'if' skipped so is still checked.
            if (after_mistake && accept("else"))
                statement();
            else
                block_item(block->list);
            after_mistake = false;
        } catch (const CompileError& e) {
            scopes_.resize(scopes);
            switches_.resize(switches);
            loops_ = loops;
            recover(e);
            skip_statement();
            after_mistake = true;
        }
    }
    close_scope();
    return block;
}

void Parser::block_item(std::vector<NodePtr>& out) {
    check_unsupported(peek());
    if (is("_Static_assert")) return static_assertion();
    // An identifier followed by ':' is a label even if it names a type.
    if (starts_type() && !(peek().kind == CTokenKind::Identifier && is(":", 1))) {
        local_declaration(out);
        return;
    }
    out.push_back(statement());
}

// Parses a parenthesised header. If parsing fails and a matching ')' is known, it reports the
// error, resumes after that ')' and returns false. Without a known ')', errors propagate.
bool Parser::header(const std::function<void()>& parse) {
    expect("(");
    std::size_t close = closing_parenthesis();
    if (close == std::string::npos) {
        // No ')' before the next brace: nothing to resume after.
        parse();
        expect(")");
        return true;
    }
    try {
        parse();
        expect(")");
        return true;
    } catch (const CompileError& e) {
        recover(e);
        // max keeps i_ if parsing already went past the ')'.
        i_ = std::max(i_, close + 1);
        return false;
    }
}

NodePtr Parser::condition_expression() {
    NodePtr e;
    // An error node stands in for a failed condition, so the statement still gets built.
    if (!header([&] { e = truth_value(expression()); })) e = error_node(peek().pos);
    return e;
}

NodePtr Parser::statement() {
    Nesting nesting(*this);
    const CToken& t = peek();
    SourcePos pos = t.pos;
    check_unsupported(t);
    if (is("{")) return compound_statement();
    if (accept(";")) return node(NodeKind::Empty, pos);
    if (accept("if")) {
        NodePtr s = node(NodeKind::If, pos);
        s->cond = condition_expression();
        s->then = statement();
        if (accept("else")) s->els = statement();
        return s;
    }
    if (accept("while")) {
        NodePtr s = node(NodeKind::While, pos);
        s->cond = condition_expression();
        // loops_ counts enclosing loops for the break and continue checks below.
        ++loops_;
        s->then = statement();
        --loops_;
        return s;
    }
    if (accept("do")) {
        NodePtr s = node(NodeKind::DoWhile, pos);
        ++loops_;
        s->then = statement();
        --loops_;
        expect("while");
        s->cond = condition_expression();
        expect(";");
        return s;
    }
    if (accept("for")) {
        NodePtr s = node(NodeKind::For, pos);
        // A for gets its own scope for the declaration in its header. The result is a Block
        // holding that declaration or expression, followed by the For node.
        scopes_.emplace_back();
        NodePtr block = node(NodeKind::Block, pos);
        header([&] {
            if (starts_type()) {
                local_declaration(block->list);
            } else if (!accept(";")) {
                block->list.push_back(expression_statement(expression()));
                expect(";");
            }
            if (!is(";")) s->cond = truth_value(expression());
            expect(";");
            if (!is(")")) s->inc = expression();
        });
        ++loops_;
        s->then = statement();
        --loops_;
        close_scope();
        block->list.push_back(std::move(s));
        return block;
    }
    if (accept("switch")) {
        NodePtr s = node(NodeKind::Switch, pos);
        if (!header([&] { s->cond = rvalue(expression()); })) s->cond = error_node(peek().pos);
        // A non-integer quantity is replaced by an error node.
        if (!is_integer(s->cond->type)) s->cond = bad(s->cond->pos, "switch quantity not an integer");
        // case and default register with the innermost switch on switches_.
        switches_.push_back(s.get());
        s->then = statement();
        switches_.pop_back();
        return s;
    }
    if (accept("case")) {
        SourcePos vpos = peek().pos;
        std::int64_t value = constant_expression();
        expect(":");
        NodePtr s = node(NodeKind::Case, pos);
        s->value = value;
        if (switches_.empty()) {
            error(pos, "case label not within a switch statement");
        } else {
            // Compares only against case values; the default is skipped.
            for (Node* c : switches_.back()->cases)
                if (!c->is_default && c->value == value) error(vpos, "duplicate case value");
            switches_.back()->cases.push_back(s.get());
        }
        s->then = statement();
        return s;
    }
    if (accept("default")) {
        expect(":");
        NodePtr s = node(NodeKind::Case, pos);
        s->is_default = true;
        if (switches_.empty()) {
            error(pos, "'default' label not within a switch statement");
        } else {
            for (Node* c : switches_.back()->cases)
                if (c->is_default) error(pos, "multiple default labels in one switch");
            switches_.back()->cases.push_back(s.get());
        }
        s->then = statement();
        return s;
    }
    if (accept("break")) {
        // break is valid in a loop or a switch; continue only in a loop.
        if (loops_ == 0 && switches_.empty()) error(pos, "break statement not within loop or switch");
        expect(";");
        return node(NodeKind::Break, pos);
    }
    if (accept("continue")) {
        if (loops_ == 0) error(pos, "continue statement not within a loop");
        expect(";");
        return node(NodeKind::Continue, pos);
    }
    if (accept("return")) {
        NodePtr s = node(NodeKind::Return, pos);
        Type* ret = fn_->type->base;
        if (!is(";")) {
            NodePtr e = expression();
            if (ret->kind == TypeKind::Void) {
                // A void expression may be returned from a void function; a bad expression is not
                // reported again.
                if (rvalue_type(e.get())->kind != TypeKind::Void && !is_bad(e.get()))
                    error(e->pos, "'return' with a value, in function returning void");
                s->lhs = std::move(e);
            } else {
                s->lhs = convert_for_assignment(std::move(e), ret, "return");
            }
        } else if (ret->kind != TypeKind::Void) {
            // Only a warning, not an error.
            warn(pos, "'return' with no value, in function returning non-void");
        }
        expect(";");
        return s;
    }
    if (accept("goto")) {
        NodePtr s = node(NodeKind::Goto, pos);
        SourcePos at = peek().pos;
        s->text = identifier("a label");
        // Each goto is recorded with its position for later checking against labels_.
        gotos_.push_back({s->text, at});
        expect(";");
        return s;
    }
    if (peek().kind == CTokenKind::Identifier && is(":", 1) && !is_keyword(peek().text)) {
        NodePtr s = node(NodeKind::Label, pos);
        s->text = next().text;
        // Skips the ':'.
        ++i_;
        if (!labels_.insert(s->text).second) error(pos, "duplicate label '" + s->text + "'");
        // A label right before '}' gets an empty statement.
        s->then = is("}") ? node(NodeKind::Empty, pos) : statement();
        return s;
    }
    NodePtr e = expression();
    expect(";");
    return expression_statement(std::move(e));
}

}  // namespace sqcc_parser
