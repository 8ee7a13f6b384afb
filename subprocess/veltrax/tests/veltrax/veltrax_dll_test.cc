/*
 * Checks how VeltraxDll loads the library by type and forwards calls. The first page call loads
 * type 1v1 once, handing setDllLoadDir the program folder's render directory, and loading the same
 * type again adds no call. Unknown types are reported and leave the loaded type and entry points
 * as they were, while internationalization switches to a second library. UseProgramFolder points
 * the load at folders with no library, or with a library that lacks one export, to check when
 * failures are reported.
 */
#include "subprocess/veltrax/veltrax_dll.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

#include "subprocess/veltrax/tests/veltrax/veltrax_test_fixture.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

using VeltraxDllTest = VeltraxTest;

// The load happens inside the first stopRoom, so setDllLoadDir comes before both library calls and
// appears only once.
TEST_F(VeltraxDllTest, FirstPageCallLoadsTheLibraryOnceAndHandsItTheRenderFolder) {
  Page& page = NewPage();
  page.Run("Veltrax.stopRoom(1); Veltrax.stopRoom(2)");

  EXPECT_THAT(library_->Calls(),
              ElementsAre("setDllLoadDir(" + StandInProgramFolder("full") + "/render/)",
                          "stopRoom(1)", "stopRoom(2)"));
  EXPECT_EQ(VeltraxDll::Instance().loaded_type(), "1v1");
  EXPECT_THAT(reports_,
              ElementsAre(Report{"bridge_stopRoom", "1"}, Report{"bridge_stopRoom", "2"}));
}

TEST_F(VeltraxDllTest, LoadingTheSameTypeAgainLoadsOnce) {
  VeltraxDll& dll = VeltraxDll::Instance();
  EXPECT_TRUE(dll.Load("1v1"));
  EXPECT_TRUE(dll.Load("1v1"));
  // Calls() includes the load's own entry, so a size of 1 shows the second Load did nothing.
  EXPECT_EQ(library_->Calls().size(), 1u);  // one setDllLoadDir
}

TEST_F(VeltraxDllTest, UnknownTypeIsReportedAndChangesNothing) {
  VeltraxDll& dll = VeltraxDll::Instance();
  ASSERT_TRUE(dll.Load("1v1"));
  EXPECT_FALSE(dll.Load("x"));
  // Type names are compared exactly: "1V1" is rejected like "x".
  EXPECT_FALSE(dll.Load("1V1"));
  EXPECT_THAT(reports_, ElementsAre(Report{"bridge_veltraxdll_type_error", "x"},
                                    Report{"bridge_veltraxdll_type_error", "1V1"}));
  EXPECT_EQ(dll.loaded_type(), "1v1");
  EXPECT_NE(dll.entries().initCore, nullptr);
}

TEST_F(VeltraxDllTest, InternationalTypeLoadsTheSecondLibrary) {
  VeltraxDll& dll = VeltraxDll::Instance();
  ASSERT_TRUE(dll.Load("internationalization"));
  ASSERT_NE(dll.entries().getVersion, nullptr);
  EXPECT_STREQ(dll.entries().getVersion(), "standin-veltrax2");
  // Switching back loads the first library again.
  ASSERT_TRUE(dll.Load("1v1"));
  EXPECT_STREQ(dll.entries().getVersion(), "standin-veltrax");
  EXPECT_THAT(reports_, IsEmpty());
}

// With no library in the folder, every call tries the load again and reports load_fail. initCore
// still sends its own report after the failed call, while sendSignalMessage and destroyAll send
// only the failure, giving the order checked below.
TEST_F(VeltraxDllTest, MissingLibraryIsReportedOnEveryCallAndNothingReachesIt) {
  UseProgramFolder("missing");
  Page& page = NewPage();
  page.Run("Veltrax.initCore(1, 0, 'c'); Veltrax.sendSignalMessage(1, 's')");
  VeltraxDll::Instance().Call(&VeltraxEntryPoints::destroyAll);

  EXPECT_THAT(library_->Calls(), IsEmpty());
  EXPECT_EQ(VeltraxDll::Instance().loaded_type(), "");
  const Report load_fail{"bridge_veltraxdll_load_fail", "type = 1v1 err= 2"};
  EXPECT_THAT(reports_,
              ElementsAre(load_fail, Report{"bridge_initCore", "1 0 c"}, load_fail, load_fail));
}

// A missing export is reported once per load: the second setSpeakerCtrl adds nothing.
// ResetForTesting forces a fresh load, which reports it again, while setCameraCtrl is found and
// reaches the library.
TEST_F(VeltraxDllTest, MissingExportIsReportedOncePerLoadAndSkipped) {
  UseProgramFolder("no_speaker");
  Page& page = NewPage();
  page.Run("Veltrax.setSpeakerCtrl(1, '{}'); Veltrax.setSpeakerCtrl(2, '{}')");
  EXPECT_THAT(reports_, ElementsAre(Report{"bridge_veltraxdll_getfunc_fail", "setSpeakerCtrl"}));

  // A new load looks every export up again.
  VeltraxDll::Instance().ResetForTesting();
  page.Run("Veltrax.setSpeakerCtrl(3, '{}'); Veltrax.setCameraCtrl(3, 'c')");
  EXPECT_THAT(reports_, ElementsAre(Report{"bridge_veltraxdll_getfunc_fail", "setSpeakerCtrl"},
                                    Report{"bridge_veltraxdll_getfunc_fail", "setSpeakerCtrl"},
                                    Report{"bridge_setCameraCtrl", "3 c"}));
  EXPECT_THAT(PageCalls(), ElementsAre("setCameraCtrl(3,c)"));
}

// Call loads the library on first use and passes its arguments on to the named export.
TEST_F(VeltraxDllTest, CloudConfigAndDestroyAllGoThroughTheBinding) {
  VeltraxDll& dll = VeltraxDll::Instance();
  dll.Call(&VeltraxEntryPoints::setCloudConfig, "k", "v");
  dll.Call(&VeltraxEntryPoints::destroyAll);
  EXPECT_THAT(PageCalls(), ElementsAre("setCloudConfig(k,v)", "destroyAll()"));
}

}  // namespace
