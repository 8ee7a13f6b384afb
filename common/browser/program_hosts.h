#ifndef COMMON_BROWSER_PROGRAM_HOSTS_H_
#define COMMON_BROWSER_PROGRAM_HOSTS_H_

// Host names the browser shell treats specially; build settings.

// The learning service, whose class-event polls are intercepted.
const char* LearningServiceHost();

// The two classroom-board hosts: a failed load from either never shows the
// error page.
const char* ClassroomBoardHost1();
const char* ClassroomBoardHost2();

#endif  // COMMON_BROWSER_PROGRAM_HOSTS_H_
