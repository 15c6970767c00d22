// Types and declarations: specifiers, declarators, structs and enums,
// file-scope objects and functions, and declarations in a block.
#include "tools/sqcc/c_parser.h"

#include <algorithm>

#include "core/memory_map.h"

namespace sqcc_parser {

namespace {

// Each row pairs a keyword with the error raised when it appears in declaration specifiers.
// check_unsupported scans this table in order, so adding a row is enough to reject another
// keyword.
const char* const unsupported_keywords[][2] = {
    {"_Complex", "complex types are not supported"},
    {"_Atomic", "atomic types are not supported"},
    {"asm", "inline assembly is not supported"},
    {"__asm__", "inline assembly is not supported"},
};

}  // namespace

// basic, pointer_to and array_of fill in a Type value on the stack and pass it to make; the
// pointer make returns is what other types hold as their base.
Type* Parser::basic(TypeKind kind, bool is_unsigned) {
    Type t;
    t.kind = kind;
    t.is_unsigned = is_unsigned;
    return make(t);
}

Type* Parser::pointer_to(Type* base) {
    Type t;
    t.kind = TypeKind::Pointer;
    t.base = base;
    return make(t);
}

// A negative length, -1 by convention here, marks an array of unknown size, which type_suffix and
// struct_specifier test with length < 0. A length of 0 is used for a flexible array member and for
// an oversized array after its error.
Type* Parser::array_of(Type* base, std::int64_t length) {
    Type t;
    t.kind = TypeKind::Array;
    t.base = base;
    t.length = length;
    return make(t);
}

// Searches from the innermost scope (the back) to the file scope (the front), so a block's name
// shadows an outer one. Returns null when no scope holds the name.
Symbol* Parser::find(const std::string& name) {
    for (auto s = scopes_.rbegin(); s != scopes_.rend(); ++s) {
        auto it = s->names.find(name);
        if (it != s->names.end()) return &it->second;
    }
    return nullptr;
}

// Tells whether the token `ahead` positions on begins a type: a specifier, qualifier, storage or
// function keyword from the list, or an identifier that find_typedef resolves. _Complex and
// _Atomic are listed so that declspec is entered and check_unsupported can report them with their
// own message.
bool Parser::starts_type(std::size_t ahead) {
    const CToken& t = peek(ahead);
    if (t.kind != CTokenKind::Identifier) return false;
    static const char* const words[] = {"void", "char", "short", "int", "long", "signed", "unsigned", "_Bool",
                                        "__sq_int16", "__sq_int32",
                                        "struct", "enum", "typedef", "static", "extern", "const", "volatile",
                                        "inline", "register", "auto", "restrict", "float", "double", "union",
                                        "_Noreturn", "__restrict", "__inline", "__inline__", "_Complex",
                                        "_Atomic", "_Thread_local", "__thread", "_Alignas", "typeof", "__typeof__",
                                        "__typeof"};
    for (const char* w : words)
        if (t.text == w) return true;
    return find_typedef(t) != nullptr;
}

void Parser::check_unsupported(const CToken& t) {
    // Only identifiers can be keywords; numbers and punctuators return at once.
    if (t.kind != CTokenKind::Identifier) return;
    for (const auto& entry : unsupported_keywords)
        if (t.text == entry[0]) fail(t.pos, entry[1]);
}

// Reads the run of declaration specifiers, counting each basic type keyword, then checks the whole
// combination once the run ends. With storage null (members, parameters), const and _Noreturn are
// dropped and a storage class fails. Example: "unsigned long long" gives unsigneds 1 and longs 2,
// so basic is 3 and the result is ulong_.
Type* Parser::declspec(Storage* storage) {
    int longs = 0, shorts = 0, ints = 0, chars = 0, signeds = 0, unsigneds = 0, voids = 0, bools = 0, floats = 0,
        doubles = 0, sized = 0;
    Type* named = nullptr;
    SourcePos start = peek().pos;
    while (true) {
        const CToken& t = peek();
        check_unsupported(t);
        if (t.kind != CTokenKind::Identifier) break;
        const std::string& w = t.text;
        if (w == "typedef" || w == "static" || w == "extern") {
            if (!storage) fail(t.pos, "storage class '" + w + "' is not allowed here");
            if (w == "typedef") storage->is_typedef = true;
            if (w == "static") storage->is_static = true;
            if (w == "extern") storage->is_extern = true;
            ++i_;
        } else if (w == "const") {
            if (storage) storage->is_const = true;
            ++i_;
        } else if (w == "_Noreturn") {
            if (storage) storage->is_noreturn = true;
            ++i_;
        } else if (w == "_Thread_local" || w == "__thread") {
            // One thread of C per program here: a thread's own object is the
            // program's (static, or extern, as written with it).
            ++i_;
        } else if (w == "volatile" || w == "inline" || w == "register" || w == "auto" || w == "restrict" ||
                   w == "__restrict" || w == "__inline" || w == "__inline__") {
            // Qualifiers and function specifiers have no effect on the type built here and are
            // consumed.
            ++i_;
        } else if (w == "_Alignas") {
            // Accepted and ignored: see <stdalign.h>.
            ++i_;
            // The operand is parsed only to consume and check its tokens; the type or value it
            // yields is discarded.
            expect("(");
            if (starts_type())
                type_name_();
            else
                constant_expression();
            expect(")");
        } else if (w == "typeof" || w == "__typeof__" || w == "__typeof") {
            if (named) fail(t.pos, "two or more data types in declaration specifiers");
            ++i_;
            expect("(");
            // For an expression operand, only its computed type is kept; the expression tree
            // itself is dropped.
            named = starts_type() ? type_name_() : expression()->type;
            expect(")");
        } else if (w == "float") {
            ++floats, ++i_;
        } else if (w == "double") {
            ++doubles, ++i_;
        } else if (w == "void") {
            ++voids, ++i_;
        } else if (w == "_Bool") {
            ++bools, ++i_;
        } else if (w == "char") {
            ++chars, ++i_;
        } else if (w == "short") {
            ++shorts, ++i_;
        } else if (w == "int") {
            ++ints, ++i_;
        } else if (w == "long") {
            ++longs, ++i_;
        } else if (w == "__sq_int16" || w == "__sq_int32") {
            if (sized) fail(t.pos, "two or more data types in declaration specifiers");
            // sized holds the byte width, 2 or 4, and doubles as the flag that a sized keyword was
            // seen.
            sized = w == "__sq_int16" ? 2 : 4;
            ++i_;
        } else if (w == "signed") {
            ++signeds, ++i_;
        } else if (w == "unsigned") {
            ++unsigneds, ++i_;
        } else if (w == "struct" || w == "union") {
            if (named) fail(t.pos, "two or more data types in declaration specifiers");
            ++i_;
            named = struct_specifier(t.pos, w == "union");
        } else if (w == "enum") {
            if (named) fail(t.pos, "two or more data types in declaration specifiers");
            ++i_;
            named = enum_specifier();
        } else if (Type* td = find_typedef(t)) {
            if (named || voids || bools || chars || shorts || ints || longs || signeds || unsigneds || floats || doubles ||
                sized)
                break;
            named = td;
            ++i_;
        } else {
            break;
        }
    }
    // signed and unsigned are counted in basic, so a typedef, struct, enum or typeof type followed
    // or preceded by any of them fails below.
    int basic = voids + bools + chars + shorts + ints + longs + signeds + unsigneds + floats + doubles + (sized ? 1 : 0);
    if (named) {
        if (basic) fail(start, "two or more data types in declaration specifiers");
        return named;
    }
    // No type keyword at all: int is implied only when a storage class or const was written, as in
    // "static x;" or "const y;".
    if (basic == 0) {
        if (storage && (storage->is_static || storage->is_extern || storage->is_typedef || storage->is_const))
            return int_;  // "static x;" means static int
        fail(start, peek().kind == CTokenKind::Identifier ? "unknown type name '" + peek().text + "'"
                                                          : "expected a type");
    }
    if (signeds && unsigneds) fail(start, "both 'signed' and 'unsigned' in declaration specifiers");
    if (voids) {
        if (basic != 1) fail(start, "two or more data types in declaration specifiers");
        return void_;
    }
    if (bools) {
        if (basic != 1) fail(start, "two or more data types in declaration specifiers");
        return bool_;
    }
    // Beside char, only signed or unsigned may appear; plain char and signed char both give char_.
    if (chars) {
        if (chars > 1 || shorts || ints || longs || floats || doubles)
            fail(start, "two or more data types in declaration specifiers");
        return unsigneds ? uchar_ : char_;
    }
    if (sized) {
        // A sized type may stand only with signed or unsigned: "unsigned __sq_int16" has basic 2,
        // which equals 1 + 0 + 1, and returns u16_.
        if (basic != 1 + signeds + unsigneds) fail(start, "two or more data types in declaration specifiers");
        if (sized == 2) return unsigneds ? u16_ : i16_;
        return unsigneds ? u32_ : i32_;
    }
    if (floats || doubles) {
        // long double is double here.
        if (floats + doubles != 1 || shorts || ints || signeds || unsigneds || longs > (doubles ? 1 : 0))
            fail(start, "two or more data types in declaration specifiers");
        return floats ? float_ : double_;
    }
    // Only the int family is left: up to two longs, one short, one int, and never short with long.
    if (longs > 2 || shorts > 1 || ints > 1 || (shorts && longs))
        fail(start, "two or more data types in declaration specifiers");
    // "long", "long int" and "long long" all yield long_.
    if (longs) return unsigneds ? ulong_ : long_;
    return unsigneds ? uint_ : int_;
}

// Without a body, returns the innermost visible tag or creates an incomplete one in the current
// scope. With a body, completes the current scope's incomplete tag of that name, or a new type,
// laying out its members. Nesting bounds how deeply struct definitions may nest.
Type* Parser::struct_specifier(const SourcePos& pos, bool is_union) {
    Nesting nesting(*this);
    const char* keyword = is_union ? "union" : "struct";
    std::string tag;
    // A keyword after struct or union is never a tag, so "struct {" stays untagged.
    if (peek().kind == CTokenKind::Identifier && !is_keyword(peek().text)) tag = next().text;
    if (tag.empty() && !is("{")) fail_here(std::string("expected '{' or a tag after '") + keyword + "'");
    if (!is("{")) {
        // A use: the innermost visible tag, or a new incomplete one here.
        for (auto s = scopes_.rbegin(); s != scopes_.rend(); ++s) {
            auto it = s->tags.find(tag);
            if (it != s->tags.end()) return it->second;
        }
        Type t;
        t.kind = TypeKind::Struct;
        t.is_union = is_union;
        t.complete = false;
        t.tag = tag;
        t.unit = unit_;
        // Registered in the innermost scope, so a later definition in the same scope completes
        // this very Type and every pointer already built on it sees the members.
        return scopes_.back().tags[tag] = make(t);
    }
    ++i_;
    Type* st = nullptr;
    // Only the current scope is searched: a body given in a block for a tag visible from an outer
    // scope makes a new, shadowing type.
    if (!tag.empty()) {
        auto it = scopes_.back().tags.find(tag);
        if (it != scopes_.back().tags.end()) {
            if (it->second->complete) fail(pos, std::string("redefinition of '") + keyword + " " + tag + "'");
            st = it->second;
        }
    }
    if (!st) {
        Type t;
        t.kind = TypeKind::Struct;
        t.is_union = is_union;
        t.complete = false;
        t.tag = tag;
        t.unit = unit_;
        st = make(t);
        // Registering before the members are read lets a member point back to the struct, as in
        // "struct node { struct node *next; };".
        if (!tag.empty()) scopes_.back().tags[tag] = st;
    }
    std::vector<Member> members;
    // In a struct, offset is the next free byte; in a union, size is the largest member so far.
    // align is the largest member alignment, used to round the final size.
    std::int64_t offset = 0, align = 1, size = 0;
    int bits_used = 64;  // of the word that holds bit-fields, at offset - 8
    // Places an ordinary member: in a struct at offset rounded up to its alignment (offset 5 with
    // alignment 8 gives 8), in a union at 0. Resetting bits_used to 64 closes any open bit-field
    // word, so a later bit-field starts a new one.
    auto add = [&](const std::string& name, Type* mt, const SourcePos& mpos) {
        for (const Member& m : members)
            if (!name.empty() && m.name == name) fail(mpos, "duplicate member '" + name + "'");
        bits_used = 64;
        std::int64_t a = align_of(mt);
        if (!is_union) offset = (offset + a - 1) / a * a;
        members.push_back({name, mt, offset});
        if (is_union)
            size = std::max(size, size_of(mt));
        else
            offset += size_of(mt);
        align = std::max(align, a);
    };
    // Bit-fields share words (8 bytes), from the least significant bit up,
    // while they fit; a zero width closes the word.
    auto add_bits = [&](const std::string& name, Type* mt, int width, const SourcePos& mpos) {
        for (const Member& m : members)
            if (!name.empty() && m.name == name) fail(mpos, "duplicate member '" + name + "'");
        // In a union every bit-field sits at bit 0 of the word at offset 0, and the union is at
        // least one 8-byte word with alignment 8; a zero width adds no member.
        if (is_union) {
            size = std::max<std::int64_t>(size, 8);
            align = 8;
            if (width > 0) members.push_back({name, bit_field_type(mt, width), 0, 0, width});
            return;
        }
        if (width == 0) {
            bits_used = 64;
            return;
        }
        // Opens a new word: offset is rounded up to 8 and one word reserved past it, the field's
        // word being at offset - 8. Example: offset 4 gives offset 16, word at 8; a 3-bit field
        // takes bits 0 to 2, leaving bits_used 3, so a following 61-bit field still fits and a
        // 62-bit one opens another word.
        if (bits_used + width > 64) {
            offset = (offset + 7) / 8 * 8 + 8;
            bits_used = 0;
            align = 8;
        }
        // An unnamed bit-field takes up its bits but adds no member.
        if (!name.empty()) members.push_back({name, bit_field_type(mt, width), offset - 8, bits_used, width});
        bits_used += width;
    };
    while (!accept("}")) {
        if (peek().kind == CTokenKind::End) fail_here("expected '}' before end of input");
        Type* base = declspec(nullptr);
        do {
            // A member declaration with no declarator. Only a tagless, complete struct or union is
            // merged; anything else, such as "struct s;", declares no member and the loop moves to
            // the ';'.
            if (is(";") && base->kind == TypeKind::Struct) {
                // An anonymous struct or union: its members are this one's.
                if (base->tag.empty() && base->complete) {
                    // The anonymous aggregate is placed at its own alignment and each of its
                    // members shifted by that start, so their bit-field positions carry over
                    // unchanged.
                    std::int64_t a = align_of(base), at = is_union ? 0 : (offset + a - 1) / a * a;
                    for (const Member& m : base->members) {
                        for (const Member& o : members)
                            if (o.name == m.name) fail(peek().pos, "duplicate member '" + m.name + "'");
                        members.push_back({m.name, m.type, at + m.offset, m.bit_offset, m.bit_width});
                    }
                    align = std::max(align, a);
                    bits_used = 64;
                    offset = is_union ? 0 : at + size_of(base);
                    if (is_union) size = std::max(size, size_of(base));
                }
                break;
            }
            SourcePos mpos = peek().pos;
            std::string name;
            // "int : 3;" has no declarator, so the base type is used as is and the name stays
            // empty.
            Type* mt = is(":") ? base : declarator(base, &name, &mpos);
            if (accept(":")) {
                SourcePos wpos = peek().pos;
                std::int64_t width = constant_expression();
                if (!is_integer(mt)) fail(mpos, "bit-field '" + name + "' has invalid type");
                if (width < 0) fail(wpos, "negative width in bit-field '" + name + "'");
                // The width may not exceed the declared type's bits, 8 times its size in bytes.
                if (width > 8 * size_of(mt)) fail(wpos, "width of '" + name + "' exceeds its type");
                // Only an unnamed bit-field may have width 0; it closes the current word.
                if (width == 0 && !name.empty()) fail(wpos, "zero width for bit-field '" + name + "'");
                add_bits(name, mt, static_cast<int>(width), mpos);
                continue;
            }
            if (name.empty()) fail(mpos, "expected a member name");
            if (mt->kind == TypeKind::Function) fail(mpos, "member '" + name + "' declared as a function");
            // A flexible array member: last, of no size of its own.
            bool flexible = mt->kind == TypeKind::Array && mt->length < 0 && is(";") && is("}", 1) && !is_union;
            // Length 0 gives the member no bytes and lets it pass the incomplete-type check below;
            // its offset is still aligned as for any member.
            if (flexible) mt = array_of(mt->base, 0);
            if (mt->kind == TypeKind::Void || (mt->kind == TypeKind::Struct && !mt->complete) ||
                (mt->kind == TypeKind::Array && mt->length < 0))
                fail(mpos, "member '" + name + "' has incomplete type");
            add(name, mt, mpos);
        } while (accept(","));
        expect(";");
    }
    st->members = std::move(members);
    // A struct's size is the end of its last member, a union's its largest member; either is
    // rounded up to align, so 9 bytes with alignment 8 become 16.
    if (!is_union) size = offset;
    st->struct_size = (size + align - 1) / align * align;
    st->complete = true;
    return st;
}

// The byte size of a variable-length array: its hidden count variable times the element size, as
// unsigned long. With a count of 3 and 8-byte elements this is 24.
NodePtr Parser::vla_size(Type* type, const SourcePos& pos) {
    return cast(binary("*", var_node(type->vla_count, pos), number(size_of(type->base), pos, ulong_), pos), ulong_);
}

// A bit-field's type is an Int carrying its width; it is unsigned when declared unsigned or _Bool,
// else signed, so "int x : 3" holds -4 to 3.
Type* Parser::bit_field_type(Type* declared, int width) {
    Type t;
    t.kind = TypeKind::Int;
    t.is_unsigned = declared->kind == TypeKind::Bool || declared->is_unsigned;
    t.bit_width = width;
    return make(t);
}

// The tag is read and dropped: every enum type, with or without a body, is int_. Enumerators go
// into the innermost scope, counting up from the last explicit value, so "enum { A, B = 5, C }"
// gives 0, 5 and 6.
Type* Parser::enum_specifier() {
    if (peek().kind == CTokenKind::Identifier && !is_keyword(peek().text)) next();
    if (!accept("{")) return int_;
    std::int64_t value = 0;
    while (!accept("}")) {
        SourcePos pos = peek().pos;
        std::string name = identifier("an enumerator name");
        if (accept("=")) value = constant_expression();
        if (scopes_.back().names.count(name)) fail(pos, "redeclaration of '" + name + "'");
        Symbol s;
        s.is_enum = true;
        s.enum_value = value++;
        scopes_.back().names[name] = s;
        // Without a comma the list must close; with one, a trailing comma before "}" is accepted
        // by the loop test.
        if (!accept(",")) {
            expect("}");
            break;
        }
    }
    return int_;
}

// Reads pointer stars, then either a parenthesized nested declarator or an optional name, then
// array and function suffixes. When name is null an identifier is never taken as the declared
// name.
Type* Parser::declarator(Type* base, std::string* name, SourcePos* name_pos) {
    Nesting nesting(*this);
    // Each pointer level counts as a level of nesting: types nest as deeply.
    int levels = 0;
    while (accept("*")) {
        if (depth_ + ++levels > max_nesting) fail_here("nesting too deep");
        base = pointer_to(base);
        // Qualifiers after a star are consumed and not recorded in the pointer type.
        while (accept("const") || accept("volatile") || accept("restrict") || accept("__restrict")) {
        }
    }
    // "(" starts a nested declarator only when neither a type nor ")" follows; otherwise it is a
    // parameter list, as in "int (int)" or "int ()".
    if (is("(") && !starts_type(1) && !is(")", 1)) {
        // A nested declarator: the suffix after it applies first. Its name
        // is its first identifier (any parameter names come after).
        ++i_;
        // The nested part is skipped first by counting parentheses, so the suffix after it can
        // wrap base before the inner declarator wraps the result. For "int (*p)[4]", "*p)" is
        // skipped, [4] makes an array of 4 int, then "*p" makes p a pointer to that array.
        std::size_t start = i_;
        int depth = 1;
        array_name_.clear();
        while (depth > 0) {
            if (peek().kind == CTokenKind::End) fail_here("expected ')' before end of input");
            if (is("(")) ++depth;
            if (is(")")) --depth;
            // array_name_ keeps the first identifier for type_suffix's too-large message, because
            // the outer suffix is read before the name itself.
            if (name && array_name_.empty() && peek().kind == CTokenKind::Identifier && !is_keyword(peek().text))
                array_name_ = peek().text;
            ++i_;
        }
        // Only a parameter's own outermost bound goes unread.
        int parameters = parameters_;
        parameters_ = 0;
        Type* outer = type_suffix(base);
        parameters_ = parameters;
        std::size_t end = i_;
        // Rewinds to parse the inner declarator on top of outer, then jumps back past the suffix
        // already read.
        i_ = start;
        Type* whole = declarator(outer, name, name_pos);
        expect(")");
        i_ = end;
        return whole;
    }
    array_name_.clear();
    if (peek().kind == CTokenKind::Identifier && !is_keyword(peek().text) && name) {
        *name_pos = peek().pos;
        *name = next().text;
        // array_name_ lets type_suffix name the array in its error message.
        array_name_ = *name;
    }
    return type_suffix(base);
}

// Each suffix recurses for the rest, so "int a[2][3]" becomes an array of 2 arrays of 3 int, with
// the first bound outermost.
Type* Parser::type_suffix(Type* base) {
    Nesting nesting(*this);
    if (is("(")) {
        SourcePos pos = peek().pos;
        ++i_;
        return function_suffix(base, pos);
    }
    SourcePos bracket = peek().pos;
    if (accept("[")) {
        std::string name = array_name_;
        std::int64_t length = -1;
        // parameters_ is nonzero only while a parameter's outermost bound is read; the loop skips
        // tokens up to the matching "]".
        if (parameters_ > 0) {
            // A parameter's array is a pointer: its bound (with static,
            // qualifiers, or the names of earlier parameters) says nothing more.
            for (int depth = 0; depth > 0 || !is("]"); ++i_) {
                if (peek().kind == CTokenKind::End) fail_here("expected ']' before end of input");
                if (is("[")) ++depth;
                if (is("]")) --depth;
            }
        } else if (!is("]")) {
            SourcePos pos = peek().pos;
            NodePtr e = conditional();
            // A bound that const_eval cannot fold makes a variable-length array.
            if (!const_eval(e.get(), length)) {
                // A variable-length array: only as the outermost array of
                // an object declared in a block.
                if (!vla_allowed_ || !is_integer(e->type)) fail(pos, "variable-length array is not allowed here");
                // Cleared before the inner bounds are read, so in "int a[n][m]" a non-constant m
                // fails.
                vla_allowed_ = false;
                expect("]");
                Type* element = type_suffix(base);
                if (element->kind == TypeKind::Array && element->length < 0)
                    fail_here("array type has incomplete element type");
                // The count is a hidden local of the function; local_declaration emits its
                // assignment from e before the allocation.
                Variable* count = new_variable("__vla_count", long_, pos);
                count->used = true;
                fn_->locals.push_back(count);
                vla_counts_.push_back({count, std::move(e)});
                Type* t = array_of(element, -1);
                t->vla_count = count;
                return t;
            }
            if (length < 0) fail(pos, "size of array is negative");
        }
        expect("]");
        // Once a constant bound is read, no later bound in this declarator may be variable.
        vla_allowed_ = false;
        int parameters = parameters_;
        // Inner bounds of a parameter's array are read as ordinary bounds.
        parameters_ = 0;
        Type* element = type_suffix(base);
        parameters_ = parameters;
        if (element->kind == TypeKind::Array && element->length < 0)
            fail_here("array type has incomplete element type");
        // No object larger than guest memory fits (and sizes stay far
        // from overflowing).
        std::int64_t element_size = size_of(element);
        // Dividing instead of multiplying keeps the check from overflowing: with 8-byte elements,
        // the length may be at most guest_memory_size / 8.
        if (length > 0 && element_size > 0 && length > std::int64_t{guest_memory_size} / element_size) {
            error(bracket, name.empty() ? std::string("size of unnamed array is too large")
                                        : "size of array '" + name + "' is too large");
            length = 0;  // declared all the same, so that its uses (and outer bounds) raise nothing more
        }
        return array_of(element, length);
    }
    return base;
}

// Accepts "(void)" as no parameters, "()" as unprototyped, an old-style list of names, or a
// prototyped list whose last entry may be "...".
Type* Parser::function_suffix(Type* ret, const SourcePos& pos) {
    Type f;
    f.kind = TypeKind::Function;
    f.base = ret;
    if (ret->kind == TypeKind::Array) fail(pos, "function cannot return an array");
    if (ret->kind == TypeKind::Function) fail(pos, "function cannot return a function");
    if (is("void") && is(")", 1)) {
        i_ += 2;
        return make(f);
    }
    if (accept(")")) {
        f.unprototyped = true;
        return make(f);
    }
    while (!accept(")")) {
        if (!f.params.empty()) expect(",");
        if (accept("...")) {
            f.variadic = true;
            expect(")");
            break;
        }
        // The old-style form is recognized only at the first parameter: an identifier that names
        // no type, followed by "," or ")".
        if (f.params.empty() && peek().kind == CTokenKind::Identifier && !starts_type() && (is(",", 1) || is(")", 1))) {
            // An old-style list of names: their types (int unless declared)
            // come in declarations before the body. Calls are unchecked.
            do {
                f.param_positions.push_back(peek().pos);
                f.param_names.push_back(identifier("parameter name"));
                f.params.push_back(int_);
            } while (accept(","));
            expect(")");
            f.unprototyped = true;
            break;
        }
        Type* base = declspec(nullptr);
        std::string name;
        SourcePos ppos = peek().pos;
        // parameters_ makes type_suffix skip this parameter's outermost bound; the catch restores
        // it when a failure throws out of declarator.
        ++parameters_;
        Type* pt = nullptr;
        try {
            pt = declarator(base, &name, &ppos);
        } catch (...) {
            --parameters_;
            throw;
        }
        --parameters_;
        // Array and function parameters are adjusted to pointers, as C requires.
        if (pt->kind == TypeKind::Array) pt = pointer_to(pt->base);
        if (pt->kind == TypeKind::Function) pt = pointer_to(pt);
        if (pt->kind == TypeKind::Void) fail(ppos, "parameter has type void");
        f.params.push_back(pt);
        f.param_names.push_back(name);
        f.param_positions.push_back(ppos);
    }
    return make(f);
}

// In the same scope, a name may be redeclared only by two functions, or by two variable symbols
// for the same Variable, as repeated extern declarations produce. The new symbol then replaces the
// old one.
void Parser::declare(const std::string& name, const SourcePos& pos, Symbol s) {
    auto& names = scopes_.back().names;
    auto it = names.find(name);
    if (it != names.end()) {
        bool both_functions = it->second.func && s.func;
        bool both_extern_vars = it->second.var && s.var && it->second.var == s.var;
        if (!both_functions && !both_extern_vars) fail(pos, "redeclaration of '" + name + "'");
    }
    names[name] = s;
}

// Every variable, local or global, is owned by prog_.variables; the unique_ptr keeps its address
// fixed as the vector grows, so symbols and functions keep the raw pointer.
Variable* Parser::new_variable(const std::string& name, Type* type, const SourcePos& pos) {
    prog_.variables.push_back(std::make_unique<Variable>());
    Variable* v = prog_.variables.back().get();
    v->name = name;
    v->type = type;
    v->pos = pos;
    return v;
}

Function* Parser::function_named(const std::string& name, Type* type, const SourcePos& pos, bool is_static) {
    // Only file scope is searched, even for a declaration made in a block.
    Symbol* existing = scopes_.front().names.count(name) ? &scopes_.front().names[name] : nullptr;
    if (existing && existing->func) {
        if (!same_type(existing->func_type, type)) fail(pos, "conflicting types for '" + name + "'");
        return existing->func;
    }
    if (existing) fail(pos, "'" + name + "' redeclared as a different kind of symbol");
    if (!is_static) {
        // Another unit's declaration: each unit checks its calls against its
        // own, as separately compiled files do; the definition's type is
        // the one the code is made for.
        auto it = prog_.external_functions.find(name);
        if (it != prog_.external_functions.end()) {
            Symbol s;
            s.func = it->second;
            s.func_type = type;
            scopes_.front().names[name] = s;
            return it->second;
        }
    }
    prog_.functions.push_back(std::make_unique<Function>());
    Function* f = prog_.functions.back().get();
    f->name = name;
    f->type = type;
    f->pos = pos;
    // A static function's label is qualified by its unit, so two units may each have a static
    // function of the same name.
    f->label = is_static ? static_label(prog_, unit_, name) : make_label(prog_, name);
    // The C library's functions that end the program.
    f->no_return = !is_static && (name == "exit" || name == "abort" || name == "_Exit" || name == "__assert_fail");
    if (!is_static) prog_.external_functions[name] = f;
    Symbol s;
    s.func = f;
    s.func_type = type;
    scopes_.front().names[name] = s;
    return f;
}

Type* Parser::named_declarator(Type* base, const Storage& storage, std::string& name, SourcePos& pos) {
    pos = peek().pos;
    Type* type = declarator(base, &name, &pos);
    if (name.empty()) fail(pos, "expected an identifier");
    if (storage.is_typedef) {
        Symbol s;
        s.typedef_type = type;
        declare(name, pos, s);
    }
    return type;
}

// Reads declarations such as "char *b;" between an old-style parameter list and the body,
// replacing the int each named parameter was given; a name not in the list fails.
void Parser::old_style_parameters(Type* f) {
    while (!is("{") && peek().kind != CTokenKind::End) {
        Type* base = declspec(nullptr);
        do {
            std::string name;
            SourcePos pos = peek().pos;
            Type* t = declarator(base, &name, &pos);
            auto at = std::find(f->param_names.begin(), f->param_names.end(), name);
            if (at == f->param_names.end()) fail(pos, "declaration for parameter '" + name + "' but no such parameter");
            if (t->kind == TypeKind::Array) t = pointer_to(t->base);
            if (t->kind == TypeKind::Function) t = pointer_to(t);
            // Callers pass a float promoted: it arrives as a double.
            if (t->kind == TypeKind::Float) t = double_;
            f->params[static_cast<std::size_t>(at - f->param_names.begin())] = t;
        } while (accept(","));
        expect(";");
    }
}

// The message is the concatenation of adjacent string literals; a false condition records an error
// and parsing continues.
void Parser::static_assertion() {
    SourcePos pos = next().pos;
    expect("(");
    std::int64_t holds = constant_expression();
    std::string message;
    if (accept(",")) {
        if (peek().kind != CTokenKind::String) fail_here("expected string literal");
        while (peek().kind == CTokenKind::String) message += next().text;
    }
    expect(")");
    expect(";");
    if (!holds) error(pos, message.empty() ? "static assertion failed" : "static assertion failed: \"" + message + "\"");
}

// One file-scope declaration. A function body is taken only while first holds, that is before any
// variable declarator in the list.
void Parser::external_declaration() {
    if (is("_Static_assert")) return static_assertion();
    Storage storage;
    Type* base = declspec(&storage);
    if (accept(";")) return;
    bool first = true;
    do {
        std::string name;
        SourcePos pos;
        Type* type = named_declarator(base, storage, name, pos);
        // named_declarator has already declared the typedef name.
        if (storage.is_typedef) continue;
        if (type->kind == TypeKind::Function) {
            if (first && type->unprototyped && !type->params.empty()) old_style_parameters(type);
            Function* f = function_named(name, type, pos, storage.is_static);
            f->no_return = f->no_return || storage.is_noreturn;
            if (first && is("{")) {
                // When a library unit defines a function that already has a body, its definition
                // is skipped, so the definition read first is kept.
                if (f->body && unit_ >= prog_.first_library_unit) {
                    skip_braces();
                    return;
                }
                if (f->body) fail(pos, "redefinition of '" + name + "'");
                f->pos = pos;
                // The definition's parameter names.
                f->type = type;
                function_body(f);
                return;
            }
            continue;
        }
        global_variable(name, type, pos, storage);
        first = false;
    } while (accept(","));
    expect(";");
}

// Merges with a same-named file-scope variable of this unit, or, unless static, with another
// unit's external variable. An unknown array size is replaced by a later known one, as in "extern
// int a[]; int a[10];".
void Parser::global_variable(const std::string& name, Type* type, const SourcePos& pos, const Storage& storage) {
    if (type->kind == TypeKind::Void) fail(pos, "variable '" + name + "' declared void");
    Variable* v = nullptr;
    Symbol* existing = scopes_.front().names.count(name) ? &scopes_.front().names[name] : nullptr;
    if (existing && existing->var) {
        v = existing->var;
        if (!same_type(v->type, type)) fail(pos, "conflicting types for '" + name + "'");
        if (v->type->kind == TypeKind::Array && v->type->length < 0) v->type = type;
    } else if (existing) {
        fail(pos, "'" + name + "' redeclared as a different kind of symbol");
    } else if (!storage.is_static && prog_.external_variables.count(name)) {
        v = prog_.external_variables[name];
        if (!same_type(v->type, type)) fail(pos, "conflicting types for '" + name + "'");
        if (v->type->kind == TypeKind::Array && v->type->length < 0) v->type = type;
    } else {
        v = new_variable(name, type, pos);
        v->is_global = true;
        v->defined = false;
        // For a pointer, const in the specifiers belongs to what it points to, so the pointer
        // itself is not marked const.
        v->is_const = storage.is_const && type->kind != TypeKind::Pointer;
        v->label = storage.is_static ? static_label(prog_, unit_, name) : make_label(prog_, name);
        if (!storage.is_static) prog_.external_variables[name] = v;
        prog_.globals.push_back(v);
    }
    Symbol s;
    s.var = v;
    s.var_type = type;
    scopes_.front().names[name] = s;
    if (accept("=")) {
        if (storage.is_extern) warn(pos, "'" + name + "' initialized and declared 'extern'");
        if (v->has_init) fail(pos, "redefinition of '" + name + "'");
        global_initializer(v);
        v->defined = true;
    } else if (!storage.is_extern) {
        // A declaration with neither initializer nor extern still defines the object.
        v->defined = true;  // a tentative definition
    }
    if (v->defined && (v->type->kind == TypeKind::Struct && !v->type->complete))
        fail(pos, "storage size of '" + name + "' isn't known");
}

// Resets per-function state, opens a scope for the parameters, parses the body, checks every
// goto's label, then closes the scope. Warnings are given only if the body raised no new errors.
void Parser::function_body(Function* f) {
    fn_ = f;
    undeclared_.clear();
    labels_.clear();
    gotos_.clear();
    int errors = prog_.diagnostics.errors();
    scopes_.emplace_back();
    const Type* type = f->type;
    for (std::size_t k = 0; k < type->params.size(); ++k) {
        const std::string& pname = type->param_names[k];
        // An unnamed parameter is reported and skipped, so the others are still declared.
        if (pname.empty()) {
            error(type->param_positions[k], "parameter name omitted");
            continue;
        }
        Variable* v = new_variable(pname, type->params[k], type->param_positions[k]);
        v->is_param = true;
        v->param_index = static_cast<int>(k);
        f->params.push_back(v);
        f->locals.push_back(v);
        Symbol s;
        s.var = v;
        declare(pname, v->pos, s);
    }
    f->body = compound_statement();
    for (const auto& [name, pos] : gotos_)
        if (!labels_.count(name)) error(pos, "label '" + name + "' used but not defined");
    // The position of the last token consumed, the body's closing brace, is where the
    // missing-return warning points.
    SourcePos end = t_[i_ - 1].pos;
    f->last_line = end.line;
    close_scope();
    fn_ = nullptr;
    // What a skipped statement held would make these warnings wrong.
    if (prog_.diagnostics.errors() == errors) {
        for (const std::vector<Variable*>* list : {&f->locals, &f->statics})
            for (const Variable* v : *list)
                if (!v->used && !v->is_param) warn(v->pos, "unused variable '" + v->name + "'");
        // main is left out, since falling off its end is allowed.
        if (f->type->base->kind != TypeKind::Void && f->name != "main" && completes(f->body.get()))
            warn(end, "control reaches end of non-void function");
    }
}

// Appends the statements a block declaration needs to out: assignments of VLA counts, the
// allocation, and initializers.
void Parser::local_declaration(std::vector<NodePtr>& out) {
    Storage storage;
    Type* base = declspec(&storage);
    if (accept(";")) return;
    do {
        std::string name;
        SourcePos pos;
        // vla_allowed_ is set only for an automatic object and cleared on every path, including a
        // thrown failure, so no later declarator or expression can make a VLA.
        vla_allowed_ = !storage.is_typedef && !storage.is_static && !storage.is_extern;
        vla_counts_.clear();
        Type* type = nullptr;
        try {
            type = named_declarator(base, storage, name, pos);
        } catch (...) {
            vla_allowed_ = false;
            throw;
        }
        vla_allowed_ = false;
        // A variable bound whose declared type is not itself the VLA, such as "int (*p)[n]",
        // fails.
        if (!vla_counts_.empty() && !type->vla_count) fail(pos, "variable-length array is not allowed here");
        if (type->vla_count) {
            // count = n, then the storage from the stack.
            for (auto& [count, length] : vla_counts_)
                out.push_back(expression_statement(assign(var_node(count, pos), std::move(length), pos, "initialization")));
            vla_counts_.clear();
            Variable* v = new_variable(name, type, pos);
            fn_->locals.push_back(v);
            fn_->has_vla = true;
            NodePtr alloc = node(NodeKind::VlaAlloc, pos);
            alloc->var = v;
            alloc->lhs = vla_size(type, pos);
            out.push_back(std::move(alloc));
            Symbol s;
            s.var = v;
            declare(name, pos, s);
            if (is("=")) fail(peek().pos, "variable-sized object may not be initialized");
            continue;
        }
        if (storage.is_typedef) continue;
        if (type->kind == TypeKind::Function) {
            // A block-scope function declaration links to the file-scope function and is also
            // declared in the block, where it may shadow an outer name.
            Function* f = function_named(name, type, pos, false);
            Symbol s;
            s.func = f;
            s.func_type = type;
            declare(name, pos, s);
            continue;
        }
        if (type->kind == TypeKind::Void) fail(pos, "variable '" + name + "' declared void");
        if (storage.is_extern) {
            // The file-scope object of that name, static or not, else one
            // with external linkage.
            Variable* v = nullptr;
            auto file_scope = scopes_.front().names.find(name);
            auto it = prog_.external_variables.find(name);
            if (file_scope != scopes_.front().names.end() && file_scope->second.var) {
                v = file_scope->second.var;
            } else if (it != prog_.external_variables.end()) {
                v = it->second;
            } else {
                // With no object of that name anywhere, a new undefined external variable is made.
                v = new_variable(name, type, pos);
                v->is_global = true;
                v->defined = false;
                v->label = make_label(prog_, name);
                prog_.external_variables[name] = v;
                prog_.globals.push_back(v);
            }
            Symbol s;
            s.var = v;
            s.var_type = type;
            declare(name, pos, s);
            continue;
        }
        Variable* v = new_variable(name, type, pos);
        v->is_const = storage.is_const && type->kind != TypeKind::Pointer;
        Symbol s;
        s.var = v;
        if (storage.is_static) {
            v->is_global = true;
            // "f_name"; in a static function the unit's qualification stays in front.
            std::string base = fn_->label + "_" + name;
            v->label = c_name_of_label(base) != base ? unique_label(prog_, base) : make_label(prog_, base);
            prog_.globals.push_back(v);
            fn_->statics.push_back(v);
            declare(name, pos, s);
            // A block-scope static is initialized like a global, once, not each time the block
            // runs.
            if (accept("=")) global_initializer(v);
            if (type->kind == TypeKind::Struct && !type->complete) fail(pos, "storage size of '" + name + "' isn't known");
            continue;
        }
        fn_->locals.push_back(v);
        declare(name, pos, s);
        if (accept("=")) {
            local_initializer(v, pos, out);
        } else if (type->kind == TypeKind::Array && type->length < 0) {
            fail(pos, "array size missing in '" + name + "'");
        }
        if ((v->type->kind == TypeKind::Struct && !v->type->complete))
            fail(pos, "storage size of '" + name + "' isn't known");
    } while (accept(","));
    expect(";");
}

}  // namespace sqcc_parser
