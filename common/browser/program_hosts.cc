/*
 * Returns the three host names, each fixed by a build-time macro.
 */
#include "common/browser/program_hosts.h"

const char* LearningServiceHost() { return ZUMOVA_LEARNING_HOST; }
const char* ClassroomBoardHost1() { return ZUMOVA_BOARD_HOST_1; }
const char* ClassroomBoardHost2() { return ZUMOVA_BOARD_HOST_2; }
