/*
 * Builds a program's DebugInfo. collect_debug_info runs a Collector over each function with a body
 * and over each global, resolving the label expressions the code generator recorded against the
 * assembled address map. Functions and globals whose file lies under a library directory are
 * skipped. Types and files are numbered the first time they are met, so info.types and info.files
 * grow on demand. Finally lines and functions are sorted by address, the order that DebugInfo's
 * binary-search lookups need.
 */
#include "tools/sqcc/debug_collect.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <set>

namespace {

class Collector {
public:
    Collector(const std::map<std::string, std::int64_t>& address, const std::vector<std::string>& library_dirs)
        : address_(address), library_dirs_(library_dirs) {}

    // A position counts as the program's own unless its file is empty or starts with a library
    // directory followed by '/'. rfind(x, 0) == 0 is used as a prefix test.
    bool own(const SourcePos& pos) const {
        if (pos.file.empty()) return false;
        for (const std::string& dir : library_dirs_)
            if (pos.file.rfind(dir + "/", 0) == 0) return false;
        return true;
    }

    // The address of an assembler expression as the generator writes them:
    // a label, a number, or either plus or minus a number.
    bool resolve(const std::string& expr, std::uint64_t& value) const {
        // The last " + " or " - " wins, so "L + 8 - 2" splits into "L + 8" and 2, and the left
        // part is resolved recursively. The number after the three-character operator is read with
        // stoll. With L at 0x100 the result is 0x106. An unknown label makes the whole expression
        // fail.
        std::size_t op = expr.rfind(" + "), minus = expr.rfind(" - ");
        if (op == std::string::npos || (minus != std::string::npos && minus > op)) op = minus;
        if (op != std::string::npos) {
            std::uint64_t base;
            if (!resolve(expr.substr(0, op), base)) return false;
            auto k = static_cast<std::uint64_t>(std::stoll(expr.substr(op + 3)));
            value = expr[op + 1] == '+' ? base + k : base - k;
            return true;
        }
        // A leading digit or '-' marks a literal number.
        if (!expr.empty() && (std::isdigit(static_cast<unsigned char>(expr[0])) || expr[0] == '-')) {
            value = static_cast<std::uint64_t>(std::stoll(expr));
            return true;
        }
        auto it = address_.find(expr);
        if (it == address_.end()) return false;
        value = static_cast<std::uint64_t>(it->second);
        return true;
    }

    // A file's number is its position in info.files. A path is appended only once, and later calls
    // reuse its first index.
    int file(const std::string& path) {
        auto it = std::find(info.files.begin(), info.files.end(), path);
        if (it != info.files.end()) return static_cast<int>(it - info.files.begin());
        info.files.push_back(path);
        return static_cast<int>(info.files.size() - 1);
    }

    // The number of a type: one per struct or union definition, and one per
    // distinct shape of the others.
    int type(const Type* t) {
        if (!t) return -1;
        // Types are looked up by Type pointer first and then by shape, so separately built Type
        // objects of the same shape share one number.
        if (auto it = types_.find(t); it != types_.end()) return it->second;
        std::string key = key_of(t);
        if (auto it = shapes_.find(key); it != shapes_.end()) return types_[t] = it->second;
        // The slot and the cache entries are reserved before any recursion. A struct whose member
        // points back to it then finds its own number in types_ and stops; the finished entry is
        // stored at the end.
        int n = static_cast<int>(info.types.size());
        types_[t] = shapes_[key] = n;
        info.types.emplace_back();
        DebugType d;
        d.size = size_of(t);
        d.is_unsigned = t->is_unsigned;
        switch (t->kind) {
        case TypeKind::Void: d.kind = DebugType::Void, d.name = "void"; break;
        case TypeKind::Bool: d.kind = DebugType::Bool, d.name = "_Bool", d.is_unsigned = true; break;
        case TypeKind::Char: d.kind = DebugType::Char, d.name = t->is_unsigned ? "unsigned char" : "char"; break;
        case TypeKind::Int: {
            d.kind = DebugType::Int;
            const char* name = t->width == 2 ? "short" : t->width == 4 ? "int32_t" : t->is_long ? "long" : "int";
            // 4-byte integers are named uint32_t or int32_t. Other integers are named short, long
            // or int, with "unsigned " put in front when unsigned.
            if (t->width == 4) d.name = t->is_unsigned ? "uint32_t" : "int32_t";
            else d.name = t->is_unsigned ? std::string("unsigned ") + name : name;
            break;
        }
        case TypeKind::Float: d.kind = DebugType::Float, d.name = "float"; break;
        case TypeKind::Double: d.kind = DebugType::Double, d.name = "double"; break;
        case TypeKind::Pointer: d.kind = DebugType::Pointer, d.base = type(t->base); break;
        case TypeKind::Array:
            d.kind = DebugType::Array;
            d.base = type(t->base);
            d.count = t->length;
            break;
        case TypeKind::Function:
            d.kind = DebugType::Function;
            d.base = type(t->base);
            d.variadic = t->variadic;
            for (const Type* p : t->params) d.params.push_back(type(p));
            break;
        case TypeKind::Struct:
            d.kind = t->is_union ? DebugType::Union : DebugType::Struct;
            d.name = t->tag;
            for (const Member& m : t->members)
                d.members.push_back({m.name, type(m.type), m.offset, m.bit_offset, m.bit_width});
            break;
        }
        info.types[static_cast<std::size_t>(n)] = std::move(d);
        return n;
    }

    // A function is recorded only if it has line marks and both its entry label and its "@lnend"
    // label resolve. body stays 0 if the first line mark does not resolve, and fp_word stays 0
    // when there is no "@fp" label.
    void function(const Function& f) {
        std::uint64_t entry, end, body = 0, fp = 0;
        if (f.line_marks.empty() || !resolve(f.label, entry) || !resolve(f.label + "@lnend", end)) return;
        DebugFunction d;
        d.name = f.name;
        d.entry = entry;
        d.end = end;
        resolve(f.line_marks.front().label, body);
        d.body = body;
        if (resolve(f.label + "@fp", fp)) d.fp_word = fp;
        d.file = file(f.pos.file);
        d.line = f.pos.line;
        d.last_line = f.last_line;
        d.type = type(f.type);
        // Each line mark that resolves adds one address-to-line entry; all entries are sorted
        // together later.
        for (const Function::LineMark& m : f.line_marks) {
            std::uint64_t at;
            if (resolve(m.label, at)) info.lines.push_back({at, file(m.file), m.line});
        }
        // Maps each variable to the place the generator recorded for it. A parameter or local with
        // no recorded place gets no debug entry.
        std::map<const Variable*, const Function::VariablePlace*> places;
        for (const Function::VariablePlace& p : f.variable_places) places[p.var] = &p;
        auto add = [&](const Variable* v, DebugPlace place, std::uint64_t where) {
            DebugVariable dv;
            dv.role = v->is_param ? DebugVariable::param : DebugVariable::local;
            dv.place = place;
            dv.address = where;
            dv.type = type(v->type);
            // A parameter is visible over the whole function; a local is visible from its
            // declaration line to the end of its scope.
            dv.first_line = v->is_param ? f.pos.line : v->pos.line;
            dv.last_line = v->is_param ? f.last_line : v->scope_last;
            dv.name = v->name;
            d.variables.push_back(std::move(dv));
        };
        for (const Variable* v : f.params)
            if (auto p = places.find(v); p != places.end()) {
                std::uint64_t where;
                if (resolve(p->second->where, where)) add(v, p->second->place, where);
            }
        for (const Variable* v : f.locals) {
            auto p = places.find(v);
            std::uint64_t where;
            // Parameters are skipped here because the loop above already records them.
            if (!v->is_param && p != places.end() && resolve(p->second->where, where)) add(v, p->second->place, where);
        }
        // Static locals live at their own label in memory, so they need no recorded place.
        for (const Variable* v : f.statics) {
            std::uint64_t where;
            if (resolve(v->label, where)) add(v, DebugPlace::memory, where);
        }
        // Calls with a negative word count are skipped. A pushed word that does not resolve is
        // kept as 0, so the list keeps one entry per pushed word.
        for (const Function::SavingCall& call : f.saving_calls) {
            if (call.words < 0) continue;
            DebugFunction::Saved s;
            if (!resolve(call.back, s.back)) continue;
            for (const std::string& w : call.pushed) {
                std::uint64_t at = 0;
                resolve(w, at);
                s.words.push_back(at);
            }
            d.saved.push_back(std::move(s));
        }
        info.functions.push_back(std::move(d));
    }

    // Only defined globals from the program's own files with a label that resolves are recorded.
    void global(const Variable& v) {
        std::uint64_t at;
        if (!v.defined || !own(v.pos) || !resolve(v.label, at)) return;
        DebugVariable d;
        d.role = DebugVariable::global;
        d.place = DebugPlace::memory;
        d.address = at;
        d.type = type(v.type);
        d.name = v.name;
        info.globals.push_back(std::move(d));
    }

    DebugInfo info;

private:
    // Builds a text key for a type's shape: kind, sign, width, the long flag, length and the
    // variadic flag. A struct then adds its object's address, so each definition stays distinct.
    // Other kinds add their base and parameter keys in parentheses, so two separately built int*
    // types give the same key.
    static std::string key_of(const Type* t) {
        std::string key;
        if (!t) return key;
        for (std::int64_t part : {std::int64_t{static_cast<int>(t->kind)}, std::int64_t{t->is_unsigned},
                                  std::int64_t{t->width}, std::int64_t{t->is_long}, t->length, std::int64_t{t->variadic}}) {
            key += std::to_string(part);
            key += '/';
        }
        if (t->kind == TypeKind::Struct) {
            key += std::to_string(reinterpret_cast<std::uintptr_t>(t));
            return key;
        }
        key += '(';
        key += key_of(t->base);
        for (const Type* p : t->params) {
            key += ',';
            key += key_of(p);
        }
        key += ')';
        return key;
    }

    // The label-to-address map is borrowed from the caller and must outlive the Collector.
    const std::map<std::string, std::int64_t>& address_;
    std::vector<std::string> library_dirs_;
    std::map<const Type*, int> types_;
    std::map<std::string, int> shapes_;
};

}  // namespace

DebugInfo collect_debug_info(const CProgram& program, const std::map<std::string, std::int64_t>& address,
                             const std::vector<std::string>& library_dirs) {
    Collector c(address, library_dirs);
    std::error_code ec;
    // The working directory is recorded alongside the file paths. On error, ec is set and the
    // string is empty.
    c.info.directory = std::filesystem::current_path(ec).string();
    for (const auto& f : program.functions)
        if (f->body && c.own(f->pos)) c.function(*f);
    // Static locals are recorded under their own function, so they are excluded from the globals.
    std::set<const Variable*> statics;
    for (const auto& f : program.functions)
        statics.insert(f->statics.begin(), f->statics.end());
    for (const Variable* v : program.globals)
        if (!statics.count(v)) c.global(*v);
    // stable_sort keeps line entries at the same address in the order they were recorded.
    std::stable_sort(c.info.lines.begin(), c.info.lines.end(),
                     [](const DebugLine& a, const DebugLine& b) { return a.address < b.address; });
    std::sort(c.info.functions.begin(), c.info.functions.end(),
              [](const DebugFunction& a, const DebugFunction& b) { return a.entry < b.entry; });
    return std::move(c.info);
}
