#ifndef SUBPROCESS_HOMEWORK_HOMEWORK_MIRRORS_H_
#define SUBPROCESS_HOMEWORK_HOMEWORK_MIRRORS_H_

#include <string>
#include <vector>

// The environment variable that points homework downloads at other mirrors
// (a test's loopback server, a deployment's own hosts): base URLs separated
// by commas, tried in that order.
inline constexpr char kHomeworkMirrorsVariable[] = "ZUMOVA_HOMEWORK_MIRRORS";

// The mirror base URLs, in the order they are tried: the value of
// ZUMOVA_HOMEWORK_MIRRORS when it is set and names at least one base, else
// the build setting ZUMOVA_HOMEWORK_MIRROR_URLS (the primary mirror, the second
// and the third). Bases carry no trailing "/".
std::vector<std::string> HomeworkMirrors();

// The part of a page's homework URL that is asked of every mirror: the URL
// split at every "/" with empty pieces dropped, the pieces from the third on
// joined by "/". Fewer than three pieces give "".
std::string HomeworkUrlPath(const std::string& url);

#endif  // SUBPROCESS_HOMEWORK_HOMEWORK_MIRRORS_H_
