// Sizes and names of types: every integer type is one 64-bit word but the
// char types and _Bool, which take one byte.
#include <algorithm>

#include "tools/sqcc/ast.h"

std::int64_t size_of(const Type* t) {
    switch (t->kind) {
    case TypeKind::Void: return 1;
    case TypeKind::Bool:
    case TypeKind::Char: return 1;
    case TypeKind::Float: return 4;
    case TypeKind::Int: return t->width;
    case TypeKind::Double:
    case TypeKind::Pointer: return 8;
    case TypeKind::Array: return t->length < 0 ? 0 : t->length * size_of(t->base);
    case TypeKind::Function: return 1;
    case TypeKind::Struct: return t->struct_size;
    }
    return 8;
}

std::int64_t align_of(const Type* t) {
    switch (t->kind) {
    case TypeKind::Bool:
    case TypeKind::Char:
    case TypeKind::Void:
    case TypeKind::Function: return 1;
    case TypeKind::Float: return 4;
    case TypeKind::Int: return t->width;
    case TypeKind::Array: return align_of(t->base);
    case TypeKind::Struct: {
        std::int64_t a = 1;
        for (const Member& m : t->members) a = std::max(a, align_of(m.type));
        return a;
    }
    default: return 8;
    }
}

bool is_integer(const Type* t) { return t->kind == TypeKind::Int || t->kind == TypeKind::Char || t->kind == TypeKind::Bool; }
bool is_floating(const Type* t) { return t->kind == TypeKind::Float || t->kind == TypeKind::Double; }
bool is_arithmetic(const Type* t) { return is_integer(t) || is_floating(t); }
bool is_scalar(const Type* t) { return is_arithmetic(t) || t->kind == TypeKind::Pointer; }
bool is_pointer_like(const Type* t) { return t->kind == TypeKind::Pointer || t->kind == TypeKind::Array; }
bool is_byte(const Type* t) { return t->kind == TypeKind::Char || t->kind == TypeKind::Bool; }

bool same_type(const Type* a, const Type* b) {
    if (a == b) return true;
    if (a->kind != b->kind) return false;
    switch (a->kind) {
    case TypeKind::Int: return a->is_unsigned == b->is_unsigned && a->width == b->width;
    case TypeKind::Char: return a->is_unsigned == b->is_unsigned;
    case TypeKind::Pointer: return same_type(a->base, b->base);
    case TypeKind::Array: return same_type(a->base, b->base) && (a->length == b->length || a->length < 0 || b->length < 0);
    case TypeKind::Function:
        if (!same_type(a->base, b->base)) return false;
        if (a->unprototyped || b->unprototyped) return true;
        if (a->params.size() != b->params.size() || a->variadic != b->variadic) return false;
        for (std::size_t i = 0; i < a->params.size(); ++i)
            if (!same_type(a->params[i], b->params[i])) return false;
        return true;
    case TypeKind::Struct:
        // Distinct struct types of one unit are distinct. Seen from two units
        // (a declaration with external linkage in a shared header), structs
        // of the same tag and the same members are one type, as in C; an
        // incomplete one matches its tag's complete one.
        if (a->unit == b->unit || a->tag != b->tag || a->is_union != b->is_union) return false;
        if (!a->complete || !b->complete) return !a->tag.empty();
        if (a->struct_size != b->struct_size || a->members.size() != b->members.size()) return false;
        for (std::size_t i = 0; i < a->members.size(); ++i)
            if (a->members[i].name != b->members[i].name || a->members[i].offset != b->members[i].offset ||
                a->members[i].type->kind != b->members[i].type->kind)
                return false;
        return true;
    default: return true;
    }
}

namespace {

// The name of the type a declarator of t around inner declares, spelled as
// gcc prints it: "int (*)[3]", "char *[2]", "int (*)(int,  char *)" (its
// two spaces between parameters too).
std::string declared_name(const Type* t, const std::string& inner) {
    switch (t->kind) {
    case TypeKind::Pointer:
        if (t->base->kind == TypeKind::Array || t->base->kind == TypeKind::Function)
            return declared_name(t->base, "(*" + inner + ")");
        return declared_name(t->base, (!inner.empty() && inner[0] == '(' ? "* " : "*") + inner);
    case TypeKind::Array:
        return declared_name(t->base, inner + "[" + (t->length < 0 ? "" : std::to_string(t->length)) + "]");
    case TypeKind::Function: {
        std::string params;
        for (const Type* p : t->params) params += (params.empty() ? "" : ",  ") + declared_name(p, "");
        if (t->variadic) params += params.empty() ? "..." : ", ...";
        if (params.empty() && !t->unprototyped) params = "void";
        return declared_name(t->base, inner + "(" + params + ")");
    }
    default: break;
    }
    std::string name;
    switch (t->kind) {
    case TypeKind::Void: name = "void"; break;
    case TypeKind::Bool: name = "_Bool"; break;
    case TypeKind::Char: name = t->is_unsigned ? "unsigned char" : "char"; break;
    case TypeKind::Int:
        // Every int is a word, but the names follow what was declared: the
        // 16-bit types are short, long carries is_long, the rest are int.
        if (t->width == 2) name = t->is_unsigned ? "short unsigned int" : "short int";
        else if (t->is_long) name = t->is_unsigned ? "long unsigned int" : "long int";
        else name = t->is_unsigned ? "unsigned int" : "int";
        break;
    case TypeKind::Float: name = "float"; break;
    case TypeKind::Double: name = "double"; break;
    default:
        name = (t->is_union ? "union " : "struct ") + (t->tag.empty() ? std::string("<anonymous>") : t->tag);
        break;
    }
    if (inner.empty()) return name;
    return name + (inner[0] == '[' || (inner[0] == '(' && inner[1] != '*') ? "" : " ") + inner;
}

}  // namespace

std::string type_name(const Type* t) { return declared_name(t, ""); }
