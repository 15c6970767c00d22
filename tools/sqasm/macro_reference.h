// The reference of a macro library, made from its own comments: the
// comment block right above a .macro line describes it, and macros that
// follow without one share it; a "; ---- title" line opens a section, and
// a comment block standing alone (the first one introduces the library) is
// kept as a note.
#pragma once

#include <string>

std::string macro_reference(const std::string& library_text);
