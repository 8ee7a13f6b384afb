#ifndef SUBPROCESS_HOMEWORK_HOMEWORK_PATHS_H_
#define SUBPROCESS_HOMEWORK_HOMEWORK_PATHS_H_

#include <string>

// A homework id is the archive's MD5 digest and at the same time the name of
// its folder: it is accepted only when it is not empty and holds none of "/",
// "\", ":", ".." and a zero byte, and is not ".". Nothing is touched for
// any other id.
bool IsAcceptedHomeworkId(const std::string& id);

// The cache folder + "/homework", where every homework, its archive and
// the files of its download and unpack live; made when missing.
std::string GetHomeworkRoot();

// GetHomeworkRoot() + "/" + id.
std::string GetHomeworkDir(const std::string& id);

// The file whose presence means the homework is unpacked.
std::string HomeworkMarker(const std::string& folder);

// The homework folder of `id` when it holds its marker; "" otherwise. A
// folder without the marker is deleted with all it holds. A refused id, or
// one that names anything but a folder (an archive, a link), gives "" and
// touches nothing.
std::string GetHomeworkState(const std::string& id);

#endif  // SUBPROCESS_HOMEWORK_HOMEWORK_PATHS_H_
