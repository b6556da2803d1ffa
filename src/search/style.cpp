// Names of the search styles, for the options and the console.
#include <strings.h>

#include "search/search.h"

bool style_from_name(const char* name, SearchStyle& style) {
  if (name == nullptr) return false;
  if (strcasecmp(name, "classic") == 0) {
    style = SearchStyle::CLASSIC;
    return true;
  }
  if (strcasecmp(name, "strong") == 0) {
    style = SearchStyle::STRONG;
    return true;
  }
  return false;
}

const char* style_name(SearchStyle style) {
  return style == SearchStyle::STRONG ? "strong" : "classic";
}
