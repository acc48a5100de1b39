// The shell's own texts (menus, notices) in the system language through
// gettext: the English text is the key, po/<language>.po holds each language,
// and English is what shows where a language or a text has no translation.
#pragma once

#include <initializer_list>
#include <string>
#include <utility>

namespace quorvex::shell::linux_backend {

// Binds the shell's message catalogue; once, before the first text is asked for.
void init_shell_texts();

// `english` in the system language.
const char* tr(const char* english);

// `english` in the system language with each "{name}" replaced by its value.
std::string tr(const char* english,
               std::initializer_list<std::pair<const char*, std::string>> values);

}  // namespace quorvex::shell::linux_backend
