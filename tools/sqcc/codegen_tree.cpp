// The walk over the typed tree: expressions, calls and statements.
#include "tools/sqcc/generator.h"

#include <algorithm>
#include <fstream>

#include "tools/sqcc/parser.h"

namespace sqcc_codegen {

namespace {

// value() calls under way: a chain that the parser builds without
// recursing (a, b, ..., z; a + b + ... + z) nests as deeply as it is long,
// and its walk here is bounded as the parse is.
thread_local int value_depth = 0;

struct ValueDepth {
    explicit ValueDepth(const Node* e) {
        if (++value_depth > max_nesting) {
            --value_depth;
            throw CompileError(e->pos, "nesting too deep");
        }
    }
    ~ValueDepth() { --value_depth; }
    ValueDepth(const ValueDepth&) = delete;
    ValueDepth& operator=(const ValueDepth&) = delete;
};

}  // namespace

Val Generator::value(const Node* e) {
    ValueDepth depth(e);
    switch (e->kind) {
    case NodeKind::Number: return number_val(e->value);
    case NodeKind::Var:
    case NodeKind::Deref:
    case NodeKind::Member: {
        if (e->type->kind == TypeKind::Struct || e->type->kind == TypeKind::Array)
            return address(location(e), e->pos);
        if (e->type->kind == TypeKind::Function) return value_of_function(e);
        return load(location(e), e->type);
    }
    case NodeKind::String: return address_val(intern(e->text));
    case NodeKind::FuncRef: return address_val(e->func->label);
    case NodeKind::AddressOf: {
        const Node* x = e->lhs.get();
        if (x->kind == NodeKind::FuncRef) return address_val(x->func->label);
        if (x->kind == NodeKind::Deref) return value(x->lhs.get());
        return address(location(x), e->pos);
    }
    case NodeKind::Cast: {
        Val v = value(e->lhs.get());
        if (e->type->kind == TypeKind::Void) return number_val(0);
        return convert(v, e->lhs->type, e->type);
    }
    case NodeKind::Assign: return assign(e);
    case NodeKind::CompoundAssign: return compound_assign(e);
    case NodeKind::PreInc:
    case NodeKind::PostInc: return increment(e);
    case NodeKind::Comma:
        value(e->lhs.get());
        return value(e->rhs.get());
    case NodeKind::Call: return call(e);
    case NodeKind::Neg: {
        Val v = value(e->lhs.get());
        if (is_floating(e->type)) return negate_floating(v, e->type);
        std::string d = temp();
        clear(d);
        sub(v.word, d);
        return fit(word_val(d), e->type);
    }
    case NodeKind::BitNot: {
        Val v = value(e->lhs.get());
        std::string d = temp();
        clear(d);
        sub(v.word, d);
        sub("=1", d);
        return fit(word_val(d), e->type);  // ~x == -x - 1
    }
    case NodeKind::Not:
    case NodeKind::LogAnd:
    case NodeKind::LogOr: return truth_value(e);
    case NodeKind::Binary: {
        if (is_comparison(e->op)) return truth_value(e);
        Val a = value(e->lhs.get());
        Val b = value(e->rhs.get());
        bool difference = e->op == "-" && e->lhs->type->kind == TypeKind::Pointer &&
                          e->rhs->type->kind == TypeKind::Pointer;
        return arithmetic(e->op, e->type, a, b, e->type->kind == TypeKind::Pointer || difference ? e->value : 1,
                          difference);
    }
    case NodeKind::Cond: {
        std::string yes = new_label(), no = new_label(), done = new_label();
        std::string d = e->type->kind == TypeKind::Void ? "" : temp();
        condition(e->cond.get(), yes, no);
        label(yes);
        Val a = value(e->lhs.get());
        if (!d.empty()) copy(a, d);
        jump(done);
        label(no);
        Val b = value(e->rhs.get());
        if (!d.empty()) copy(b, d);
        label(done);
        return d.empty() ? number_val(0) : word_val(d);
    }
    case NodeKind::StmtExpr: {
        // Its statements must not reuse the temps of the expression around it.
        int base = temp_base_;
        temp_base_ = temps_;
        statement(e->then.get());
        temp_base_ = base;
        return e->lhs ? value(e->lhs.get()) : number_val(0);
    }
    case NodeKind::MemZero: {
        Loc loc = location(e->lhs.get());
        std::int64_t size = size_of(e->lhs->type);
        if (loc.kind == Loc::Static && size % 8 == 0 && size <= 128) {
            for (std::int64_t k = 0; k < size; k += 8) clear(plus(loc.where, k));
            return number_val(0);
        }
        call_library("memset", {address(loc, e->pos), number_val(0), number_val(size)}, e->pos);
        return number_val(0);
    }
    default: throw CompileError(e->pos, "internal error: expression");
    }
}

// e's value made in the word dst (cc_rv, or the word of the scalar
// local var): a call's result, each arm of a conditional and the terms
// of a sum go there directly instead of through a temp and a copy.
void Generator::value_into(const Node* e, const std::string& dst, const Variable* var) {
    if (e->kind == NodeKind::Call) {
        call(e, dst);
        return;
    }
    if (e->kind == NodeKind::Cond && e->type->kind != TypeKind::Void) {
        std::string yes = new_label(), no = new_label(), done = new_label();
        condition(e->cond.get(), yes, no);
        label(yes);
        value_into(e->lhs.get(), dst, var);
        jump(done);
        label(no);
        value_into(e->rhs.get(), dst, var);
        label(done);
        return;
    }
    if (e->kind == NodeKind::Binary && (e->op == "+" || e->op == "-") && e->type->kind == TypeKind::Int &&
        e->lhs->type->kind != TypeKind::Pointer && e->rhs->type->kind != TypeKind::Pointer) {
        const Node* a = e->lhs.get();
        const Node* b = e->rhs.get();
        if (!contains_call(b) && !mentions(b, var)) {
            value_into(a, dst, var);
            Val v = value(b);
            if (e->op == "+")
                add_to(v, dst);
            else
                sub(v.is_number ? constant(v.number) : v.word, dst);
            return;
        }
        if (e->op == "+") {
            Val v = value(a);
            if (v.word == dst) v = word_val(into_temp(v));
            value_into(b, dst, var);
            add_to(v, dst);
            return;
        }
    }
    copy(value(e), dst);
}

bool Generator::mentions(const Node* n, const Variable* var) {
    if (!n || !var) return false;
    if (n->kind == NodeKind::Var && n->var == var) return true;
    for (const Node* c : {n->lhs.get(), n->rhs.get(), n->cond.get(), n->then.get(), n->els.get(), n->init.get(),
                          n->inc.get()})
        if (mentions(c, var)) return true;
    for (const auto& c : n->list)
        if (mentions(c.get(), var)) return true;
    return false;
}

Val Generator::value_of_function(const Node* e) {
    if (e->kind == NodeKind::Deref) return value(e->lhs.get());
    throw CompileError(e->pos, "internal error: function value");
}

Val Generator::truth_value(const Node* e) {
    std::string yes = new_label(), no = new_label();
    condition(e, yes, no);
    return one_or_zero(yes, no);
}

// A new temp, 1 where code jumps to yes and 0 where it jumps to no (the
// code before jumps to one of them).
Val Generator::one_or_zero(const std::string& yes, const std::string& no) {
    std::string d = temp(), done = new_label();
    label(yes);
    copy(number_val(1), d);
    jump(done);
    label(no);
    clear(d);
    label(done);
    return word_val(d);
}

Val Generator::assign(const Node* e) {
    if (e->type->kind == TypeKind::Struct) {
        Loc dst = location(e->lhs.get());
        Val dst_address = address(dst, e->pos);
        if (!dst_address.is_const) dst_address = word_val(into_temp(dst_address));
        Loc src = location(e->rhs.get());
        call_library("memcpy", {dst_address, address(src, e->pos), number_val(size_of(e->type))}, e->pos);
        return dst_address;
    }
    const Node* r = e->rhs.get();
    if (is_word(e->type) && e->lhs->kind == NodeKind::Var && word_of_.count(e->lhs->var)) {
        const std::string& w = word_of_.at(e->lhs->var);
        value_into(r, w, e->lhs->var);
        return word_val(w);
    }
    if (e->type->kind == TypeKind::Char && r->type->kind == TypeKind::Char &&
        (r->kind == NodeKind::Var || r->kind == NodeKind::Deref || r->kind == NodeKind::Member)) {
        // A char copied from a char in memory: its byte as it is; the
        // value of the assignment is then the char. (A char in a word
        // holds its value already.)
        Loc from = location(r);
        bool raw = from.kind != Loc::Word;
        Val b = load(from, r->type, raw);
        store(location(e->lhs.get()), e->type, b, e->pos, raw);
        if (raw && !e->type->is_unsigned) sign_extend(b.word);
        return b;
    }
    Val v = value(e->rhs.get());
    Loc loc = location(e->lhs.get());
    store(loc, e->type, v, e->pos);
    return v;
}

bool Generator::is_temp(const std::string& w) { return w.rfind(fn_->label + "@t", 0) == 0; }

// Whether x += y is a sum of words made in place: not when the operation
// is a floating one (an integer += a double).
bool Generator::adds_in_place(const Node* e) {
    return is_word(e->type) && (e->op == "+" || e->op == "-") && !is_floating(e->init->type);
}

Val Generator::compound_assign(const Node* e) {
    if (adds_in_place(e)) return add_in_place(e);
    Loc loc = location(e->lhs.get());
    if (loc.kind == Loc::Dynamic && !is_temp(loc.where)) loc.where = into_temp(word_val(loc.where));
    const Type* op_type = e->init->type;
    Val old = load(loc, e->lhs->type);
    if (is_floating(op_type)) old = convert(old, e->lhs->type, op_type);
    Val b = value(e->rhs.get());
    Val r = arithmetic(e->op, op_type, old, b, e->lhs->type->kind == TypeKind::Pointer ? e->init->value : 1, false);
    r = convert(r, op_type, e->type);
    if (!r.is_const && !is_temp(r.word)) r = word_val(into_temp(r));
    store(loc, e->type, r, e->pos);
    return r;
}

// e for its side effects alone: an increment or a += needs no copy of
// its value.
void Generator::effect(const Node* e) {
    switch (e->kind) {
    case NodeKind::Comma:
        effect(e->lhs.get());
        effect(e->rhs.get());
        return;
    case NodeKind::PreInc:
    case NodeKind::PostInc:
        if (is_word(e->type)) return step_in_place(location(e->lhs.get()), e->op, e->value);
        break;
    case NodeKind::CompoundAssign:
        if (adds_in_place(e)) {
            add_in_place(e, false);
            return;
        }
        break;
    default: break;
    }
    value(e);
}

// Values that fill their word: sums wrap in place exactly as in a copy.
bool Generator::is_word(const Type* t) {
    return (t->kind == TypeKind::Int && t->width == 8 && !t->bit_width) || t->kind == TypeKind::Pointer;
}

// The word at loc += k (op "+") or -= k, by one instruction.
void Generator::step_in_place(const Loc& loc, const std::string& op, std::int64_t k) {
    add_in_place(loc, op, number_val(k));
}

// The word at loc += v (op "+") or -= v, in place.
void Generator::add_in_place(const Loc& loc, const std::string& op, const Val& v) {
    std::string subtrahend = v.is_number ? (op == "+" ? negated(v.number) : constant(v.number)) : v.word;
    bool through_u = op == "+" && !v.is_number;
    if (loc.kind != Loc::Dynamic) {
        if (through_u) return add_to(v, loc.where);
        return sub(subtrahend, loc.where);
    }
    std::string update = new_label();
    patch({update + " + 8"}, loc, {0});
    if (through_u) {
        sub(v.word, U);
        subtrahend = U;
    }
    label(update);
    sub(subtrahend, "0");
    if (through_u) clear(U);
}

// A += or -= of a word: the sum made in the lvalue's own word. Its
// value is the word (read again through a pointer).
Val Generator::add_in_place(const Node* e, bool wanted) {
    Val b = value(e->rhs.get());
    if (e->lhs->type->kind == TypeKind::Pointer) b = scale(b, e->init->value);
    Loc loc = location(e->lhs.get());
    add_in_place(loc, e->op, b);
    if (loc.kind != Loc::Dynamic) return word_val(loc.where);
    return wanted ? load(loc, e->type) : number_val(0);
}

Val Generator::increment(const Node* e) {
    Loc loc = location(e->lhs.get());
    const Type* type = e->type;
    if (is_word(type) && loc.kind != Loc::Dynamic) {
        std::string before = e->kind == NodeKind::PostInc ? into_temp(word_val(loc.where)) : "";
        step_in_place(loc, e->op, e->value);
        return word_val(before.empty() ? loc.where : before);
    }
    Val old = load(loc, type);
    std::string before;
    if (e->kind == NodeKind::PostInc) before = into_temp(old);
    if (is_floating(type)) {
        Val one = number_val(static_cast<std::int64_t>(floating_bits(type, 1.0)));
        Val r = arithmetic(e->op, type, old, one, 1, false);
        store(loc, type, r, e->pos);
        return e->kind == NodeKind::PostInc ? word_val(before) : r;
    }
    std::string d = temp();
    copy(old, d);
    if (e->op == "+")
        sub(negated(e->value), d);
    else
        sub(constant(e->value), d);
    Val r = convert(word_val(d), type->kind == TypeKind::Pointer ? type : prog_int(), type);
    if (!is_temp(r.word)) r = word_val(into_temp(r));
    store(loc, type, r, e->pos);
    return e->kind == NodeKind::PostInc ? word_val(before) : r;
}

const Type* Generator::prog_int() {
    static const Type int_type;
    return &int_type;
}

const Type* Generator::prog_unsigned() {
    static const Type unsigned_type = [] {
        Type t;
        t.is_unsigned = true;
        return t;
    }();
    return &unsigned_type;
}

// into: the word that takes the result (else a new temp).
// A struct's value is its address: a call returning one hands over the
// address of its return buffer, which is copied at once into storage of
// this call site, so that further calls cannot overwrite it.
Val Generator::call(const Node* e, const std::string& into) {
    if (e->type->kind != TypeKind::Struct) return call_value(e, into);
    Val buffer = call_value(e, "");
    Val slot = address(result_slot_.at(e), e->pos);
    if (!slot.is_const) slot = word_val(into_temp(slot));
    call_library("memcpy", {slot, buffer, number_val(size_of(e->type))}, e->pos);
    return slot;
}

Val Generator::call_value(const Node* e, const std::string& into) {
    const Node* callee = e->lhs.get();
    Function* target = callee->kind == NodeKind::FuncRef ? callee->func : nullptr;
    std::vector<Val> args;
    bool direct = target && target != fn_ && !must_save(target->label);
    bool any_call = false;
    for (const auto& a : e->list) any_call = any_call || contains_call(a.get());
    // Arguments are evaluated from the last to the first, as the host's
    // C compiler does (C leaves the order open), so that a program whose
    // output depends on it prints the same on both.
    if (direct && !any_call) {
        // Arguments straight into the callee's words.
        for (std::size_t k = e->list.size(); k-- > 0;) {
            Val v = value(e->list[k].get());
            if (k < parameter_room(target)) copy(v, parameter_word(target->label, k));
        }
        return finish_call(target, {}, {}, e->type, into);
    }
    // A variable's word can be handed on as it is, unless the callee may
    // be this function, whose words the arguments overwrite, or a call
    // among the arguments evaluated after it may change it.
    bool hold = !target || target == fn_ || any_call;
    for (auto a = e->list.rbegin(); a != e->list.rend(); ++a) {
        Val v = value(a->get());
        args.push_back(v.is_const || is_temp(v.word) || !hold ? v : word_val(into_temp(v)));
    }
    std::reverse(args.begin(), args.end());
    Val pointer;
    if (!target) {
        pointer = value(callee);
        if (!pointer.is_const) pointer = word_val(into_temp(pointer));
    }
    return finish_call(target, args, pointer, e->type, into);
}

Val Generator::call_routine_c(const std::string& name, const std::vector<Val>& args) {
    return call_library(name, args, {}, true);
}

// The words a function has for arguments: more arguments than that (a call
// through a declaration without a prototype) are evaluated and dropped, so
// that they never land on the words below its block.
std::size_t Generator::parameter_room(const Function* f) {
    return f->type->params.size() + (f->type->variadic ? max_variadic_words : 0);
}

std::string Generator::parameter_word(const std::string& function_label, std::size_t k) {
    return plus(function_label, -16 - 8 * static_cast<std::int64_t>(k));
}

Val Generator::call_library(const std::string& name, const std::vector<Val>& args, const SourcePos& pos,
                            bool result) {
    auto it = prog_.external_functions.find(name);
    if (it == prog_.external_functions.end() || !it->second->body)
        throw CompileError(pos, "internal error: the library's '" + name + "' is missing");
    need(it->second->label);
    std::vector<Val> held;
    for (const Val& v : args) held.push_back(v.is_const ? v : word_val(into_temp(v)));
    return finish_call(it->second, held, {}, result ? prog_int() : nullptr);
}

// The call itself: arguments (unless already written), saving the block,
// the return word, the jump, and the result.
Val Generator::finish_call(Function* target, const std::vector<Val>& args, const Val& pointer, const Type* result,
                const std::string& into) {
    bool save = must_save(target ? target->label : std::string());
    // A variadic function's block holds words that only pointers reach:
    // it is saved whole. Elsewhere the words live after the call are
    // saved, once the function's code shows which they are.
    bool whole = save && fn_->type->variadic;
    std::string block = fn_->label + "@blk", site = new_label();
    if (whole) {
        sub(pooled(block), "cc_x");
        sub(pooled("(" + fn_->label + " - " + block + ") / 8"), "cc_y");
        call_routine("cc_save", false);
    } else if (save) {
        code_.push_back({Insn::Save, site, {}, {}});
    }
    std::string back = new_label();
    if (target) {
        for (std::size_t k = 0; k < args.size() && k < parameter_room(target); ++k)
            copy(args[k], parameter_word(target->label, k));
        std::string ra = plus(target->label, -8);
        clear(ra);
        sub(pooled(back), ra);
        jump(target->label);
    } else {
        std::string at = temp();
        for (std::size_t k = 0; k < args.size(); ++k) {
            copy(pointer, at);
            sub(constant(16 + 8 * static_cast<std::int64_t>(k)), at);
            store({Loc::Dynamic, at}, prog_int(), args[k], {});
        }
        copy(pointer, at);
        sub("=8", at);
        Val negated_back = address_val("-" + back);
        if (options_.relocatable) {  // made here: the image holds no negated address
            negated_back = word_val(temp());
            clear(negated_back.word);
            sub(pooled(back), negated_back.word);
        }
        store({Loc::Dynamic, at}, prog_int(), negated_back, {});
        std::string go = new_label();
        clear(go + " + 16");
        sub(pointer.word, S);
        sub(S, go + " + 16");
        clear(S);
        label(go);
        sub(Z, Z, "0");
    }
    label(back);
    // Back from setjmp, maybe by a longjmp from deeper down: the frame is
    // where the stack pointer is again.
    if (target && target->name == "__sq_setjmp" && frame_size_ > 0) copy(word_val("std_sp"), fn_->label + "@fp");
    if (whole) {
        fn_->saving_calls.push_back({back, -1, -1, {}});
        sub(pooled(block), "cc_x");
        sub(pooled("(" + fn_->label + " - " + block + ") / 8"), "cc_y");
        call_routine("cc_restore", false);
    } else if (save) {
        code_.push_back({Insn::Restore, site, {}, {}});
        save_backs_[site] = back;
    }
    if (!result || result->kind == TypeKind::Void) return number_val(0);
    if (into.empty()) return word_val(into_temp(word_val("cc_rv")));
    copy(word_val("cc_rv"), into);
    return word_val(into);
}

void Generator::annotate(const SourcePos& pos) {
    if (!options_.annotate || pos.line <= 0) return;
    std::string key = pos.file + ":" + std::to_string(pos.line);
    if (key == last_line_) return;
    last_line_ = key;
    auto it = source_lines_.find(pos.file);
    if (it == source_lines_.end()) {
        std::vector<std::string> lines;
        std::ifstream in(pos.file);
        for (std::string l; std::getline(in, l);) lines.push_back(l);
        it = source_lines_.emplace(pos.file, std::move(lines)).first;
    }
    std::string text = pos.line <= static_cast<int>(it->second.size()) ? it->second[static_cast<std::size_t>(pos.line - 1)] : "";
    code_.push_back({Insn::Comment, key + ": " + text, {}, {}});
}

void Generator::mark_line(const SourcePos& pos) {
    if (!marks_lines_ || pos.line <= 0) return;
    std::string l = fn_->label + "@ln" + std::to_string(fn_->line_marks.size());
    label(l);
    fn_->line_marks.push_back({l, pos.file, pos.line});
}

void Generator::statement(const Node* s) {
    temps_ = temp_base_;
    annotate(s->pos);
    if (s->kind != NodeKind::Block && s->kind != NodeKind::Empty && s->kind != NodeKind::Label &&
        s->kind != NodeKind::Case)
        mark_line(s->pos);
    switch (s->kind) {
    case NodeKind::Empty: return;
    case NodeKind::ExprStmt: effect(s->lhs.get()); return;
    case NodeKind::Block: {
        // A block that declares variable-length arrays gives their stack
        // back at its end (and where break or continue leave it).
        bool vla = false;
        for (const auto& c : s->list) vla = vla || c->kind == NodeKind::VlaAlloc;
        if (vla) {
            std::string saved = fn_->label + "@vs" + std::to_string(vla_words_.size());
            vla_words_.push_back(saved);
            vla_blocks_.push_back(saved);
            copy(word_val("std_sp"), saved);
        }
        for (const auto& c : s->list) statement(c.get());
        if (vla) {
            copy(word_val(vla_blocks_.back()), "std_sp");
            vla_blocks_.pop_back();
        }
        return;
    }
    case NodeKind::VlaAlloc: {
        // The bytes, rounded up to words, below the stack pointer.
        Val bytes = value(s->lhs.get());
        std::string d = into_temp(bytes);
        if (size_of(s->var->type->base) % 8 != 0) {
            add_to(number_val(7), d);
            Val rest = arithmetic("%", prog_unsigned(), word_val(d), number_val(8), 1, false);
            sub(rest.word, d);
        }
        sub(d, "std_sp");
        copy(word_val("std_sp"), vla_of_.at(s->var));
        return;
    }
    case NodeKind::If: {
        std::string yes = new_label(), no = new_label(), done = new_label();
        condition(s->cond.get(), yes, no);
        label(yes);
        statement(s->then.get());
        if (s->els) {
            jump(done);
            label(no);
            statement(s->els.get());
            label(done);
        } else {
            label(no);
        }
        return;
    }
    case NodeKind::While: {
        // The test at the bottom: one jump into it, none per iteration.
        std::string top = new_label(), test = new_label(), done = new_label();
        jump(test);
        label(top);
        loop_body(s->then.get(), done, test);
        label(test);
        mark_line(s->pos);
        temps_ = temp_base_;
        condition(s->cond.get(), top, done);
        label(done);
        return;
    }
    case NodeKind::DoWhile: {
        std::string top = new_label(), next = new_label(), done = new_label();
        label(top);
        loop_body(s->then.get(), done, next);
        label(next);
        mark_line(s->cond->pos);
        temps_ = temp_base_;
        condition(s->cond.get(), top, done);
        label(done);
        return;
    }
    case NodeKind::For: {
        std::string top = new_label(), next = new_label(), test = new_label(), done = new_label();
        jump(test);
        label(top);
        loop_body(s->then.get(), done, next);
        label(next);
        if (s->inc) {
            mark_line(s->pos);
            temps_ = temp_base_;
            effect(s->inc.get());
        }
        label(test);
        mark_line(s->pos);
        temps_ = temp_base_;
        if (s->cond)
            condition(s->cond.get(), top, done);
        else
            jump(top);
        label(done);
        return;
    }
    case NodeKind::Switch: {
        Val v = value(s->cond.get());
        std::string held = fn_->label + "@t" + std::to_string(temp_base_);
        temps_ = temp_base_ + 1;
        max_temps_ = std::max(max_temps_, temps_);
        copy(v, held);
        // held - value of each case in turn: a case matches at zero.
        std::string done = new_label(), fallback = done;
        std::uint64_t subtracted = 0;
        for (Node* c : s->cases) {
            c->label_id = ++labels_;
            std::string target = fn_->label + "@L" + std::to_string(c->label_id);
            if (c->is_default) {
                fallback = target;
                continue;
            }
            std::string next = new_label();
            auto step = static_cast<std::int64_t>(static_cast<std::uint64_t>(c->value) - subtracted);
            if (step != 0) sub(constant(step), held);
            subtracted = static_cast<std::uint64_t>(c->value);
            branch_nonzero(held, next, target);
            label(next);
            temps_ = temp_base_ + 1;
        }
        jump(fallback);
        ++temp_base_;
        break_.push_back(done);
        break_vla_.push_back(vla_blocks_.size());
        statement(s->then.get());
        break_vla_.pop_back();
        break_.pop_back();
        --temp_base_;
        label(done);
        return;
    }
    case NodeKind::Case:
        label(fn_->label + "@L" + std::to_string(s->label_id));
        statement(s->then.get());
        return;
    case NodeKind::Goto: jump(goto_label(s->text)); return;
    case NodeKind::Label:
        label(goto_label(s->text));
        statement(s->then.get());
        return;
    case NodeKind::Break:
        leave_vla_blocks(break_vla_.back());
        jump(break_.back());
        return;
    case NodeKind::Continue:
        leave_vla_blocks(continue_vla_.back());
        jump(continue_.back());
        return;
    case NodeKind::Return:
        if (s->lhs && fn_->type->base->kind == TypeKind::Struct) {
            // Copied into the function's return buffer, whose address is returned.
            Val from = value(s->lhs.get());
            Val buffer = address_val(fn_->label + "@rv");
            call_library("memcpy", {buffer, from, number_val(size_of(fn_->type->base))}, s->pos);
            copy(buffer, "cc_rv");
        } else if (s->lhs) {
            if (fn_->type->base->kind != TypeKind::Void)
                value_into(s->lhs.get(), "cc_rv", nullptr);
            else
                value(s->lhs.get());
        }
        jump(fn_->label + "@return");
        return;
    default: throw CompileError(s->pos, "internal error: statement");
    }
}

// Before a jump out to where depth blocks with variable-length arrays are
// open: the stack pointer of the outermost block it leaves.
void Generator::leave_vla_blocks(std::size_t depth) {
    if (vla_blocks_.size() > depth) copy(word_val(vla_blocks_[depth]), "std_sp");
}

std::string Generator::goto_label(const std::string& name) {
    auto it = goto_labels_.find(name);
    if (it == goto_labels_.end()) it = goto_labels_.emplace(name, new_label()).first;
    return it->second;
}

void Generator::loop_body(const Node* body, const std::string& done, const std::string& next) {
    break_.push_back(done);
    continue_.push_back(next);
    break_vla_.push_back(vla_blocks_.size());
    continue_vla_.push_back(vla_blocks_.size());
    statement(body);
    break_.pop_back();
    continue_.pop_back();
    break_vla_.pop_back();
    continue_vla_.pop_back();
}

}  // namespace sqcc_codegen
