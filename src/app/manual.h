// The manual page, glimmora(6), made from the same tables as --help: the long options, the program's
// own switches and the exit codes.
#pragma once

#include <string>
#include <string_view>

namespace glimmora::app {

// The page in man(7) markup, dated `date` (YYYY-MM-DD).
std::string manual_page(std::string_view date);

// The build's date as YYYY-MM-DD, from the build stamp (SOURCE_DATE_EPOCH when the build had it).
std::string build_date_iso();

// Text for a line of man(7) markup: backslashes and the dashes that start a word are escaped, a
// leading '.' or '\'' is kept from being read as a request, and every long option of the table
// written as --name is set in bold.
std::string roff_text(std::string_view text);
// The same without the bold: for examples shown as they are typed.
std::string roff_literal(std::string_view text);

}  // namespace glimmora::app
