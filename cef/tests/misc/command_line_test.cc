/*
 * Checks how CefCommandLine parses and builds lines. Input can be an argv array or a quoted
 * string, and is split into a program, a switch map and a list of positional arguments. The text
 * from GetCommandLineString must parse back to the same argv. Argv and Arguments copy CefString
 * lists into std::string vectors, so a whole sequence can be compared with one EXPECT_EQ. Text
 * that fails to parse leaves the line empty, and the process-wide line ignores writes until it is
 * copied.
 */
#include "include/cef_command_line.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<std::string> Argv(CefRefPtr<CefCommandLine> line) {
  std::vector<CefString> argv;
  line->GetArgv(argv);
  std::vector<std::string> out;
  for (const CefString& s : argv) out.push_back(s.ToString());
  return out;
}

std::vector<std::string> Arguments(CefRefPtr<CefCommandLine> line) {
  CefCommandLine::ArgumentList args;
  line->GetArguments(args);
  std::vector<std::string> out;
  for (const CefString& s : args) out.push_back(s.ToString());
  return out;
}

}  // namespace

TEST(CefCommandLine, SplitsProgramSwitchesAndArguments) {
  const char* argv[] = {"/opt/zumova/zumovahelper",
                        "--type=renderer",
                        "-single",
                        "file.txt",
                        "--Lang=a=b",
                        "--",
                        "--not-a-switch",
                        "-x"};
  CefRefPtr<CefCommandLine> line = CefCommandLine::CreateCommandLine();
  // The count 8 includes the program entry. After "--", every entry is a plain argument, even one
  // that starts with dashes.
  line->InitFromArgv(8, argv);
  EXPECT_EQ(line->GetProgram(), CefString("/opt/zumova/zumovahelper"));
  EXPECT_TRUE(line->HasSwitch("type"));
  EXPECT_EQ(line->GetSwitchValue("type"), CefString("renderer"));
  EXPECT_TRUE(line->HasSwitch("single"));
  EXPECT_EQ(line->GetSwitchValue("single"), CefString(""));
  // Only the first '=' splits the name from the value, so "--Lang=a=b" gives the name Lang and the
  // value a=b.
  EXPECT_EQ(line->GetSwitchValue("Lang"), CefString("a=b"));
  EXPECT_FALSE(line->HasSwitch("lang"));  // names are case-sensitive
  EXPECT_FALSE(line->HasSwitch("missing"));
  // Positional arguments keep their order, and those after "--" are kept exactly as given.
  EXPECT_EQ(Arguments(line), (std::vector<std::string>{"file.txt", "--not-a-switch", "-x"}));

  CefCommandLine::SwitchMap switches;
  line->GetSwitches(switches);
  // There are three switches: type, single and Lang. Neither "--" nor anything after it counts as
  // a switch.
  EXPECT_EQ(switches.size(), 3u);
}

TEST(CefCommandLine, InitFromStringHonoursQuotesAndRoundTrips) {
  CefRefPtr<CefCommandLine> line = CefCommandLine::CreateCommandLine();
  // Double and single quotes both group words, and the quotes inside a switch value are removed.
  // This gives the program "/a dir/prog", and the last token becomes one argument.
  line->InitFromString(R"("/a dir/prog" --user-data-dir="/tmp/with space" --type=gpu 'arg one')");
  EXPECT_EQ(line->GetProgram(), CefString("/a dir/prog"));
  EXPECT_EQ(line->GetSwitchValue("user-data-dir"), CefString("/tmp/with space"));
  EXPECT_EQ(Arguments(line), std::vector<std::string>{"arg one"});

  line->AppendSwitchWithValue("type", "renderer");  // a repeat: the last value wins
  line->AppendSwitch("no-sandbox");
  line->AppendArgument("-dash-arg");
  EXPECT_EQ(line->GetSwitchValue("type"), CefString("renderer"));

  CefRefPtr<CefCommandLine> again = CefCommandLine::CreateCommandLine();
  // Printing and re-parsing must give the same argv. So the printed text has to keep the spaces
  // grouped and write -dash-arg so that it is read back as an argument.
  again->InitFromString(line->GetCommandLineString());
  EXPECT_EQ(Argv(again), Argv(line));
  EXPECT_EQ(Arguments(again), (std::vector<std::string>{"arg one", "-dash-arg"}));
  EXPECT_EQ(again->GetSwitchValue("type"), CefString("renderer"));
}

TEST(CefCommandLine, UnparsableOrEmptyTextGivesAnEmptyLine) {
  CefRefPtr<CefCommandLine> line = CefCommandLine::CreateCommandLine();
  line->InitFromString("prog --a");
  // A failed parse resets the whole line, so nothing from the earlier "prog --a" remains.
  line->InitFromString("prog \"unclosed");
  EXPECT_EQ(line->GetProgram(), CefString(""));
  EXPECT_FALSE(line->HasSwitches());
  line->InitFromString("");
  EXPECT_FALSE(line->HasArguments());
}

TEST(CefCommandLine, GlobalLineIsThisProcessAndReadOnly) {
  CefRefPtr<CefCommandLine> global = CefCommandLine::GetGlobalCommandLine();
  EXPECT_TRUE(global->IsReadOnly());
  // The program path must contain the name of the test binary, cef_misc_test.
  EXPECT_NE(global->GetProgram().ToString().find("cef_misc_test"), std::string::npos);
  // Writing to a read-only line is ignored without error; only the writable line from Copy takes
  // the switch.
  global->AppendSwitch("added");
  EXPECT_FALSE(global->HasSwitch("added"));
  CefRefPtr<CefCommandLine> copy = global->Copy();
  EXPECT_FALSE(copy->IsReadOnly());
  copy->AppendSwitch("added");
  EXPECT_TRUE(copy->HasSwitch("added"));
}
