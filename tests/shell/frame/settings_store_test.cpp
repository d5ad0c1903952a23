// The frame writes the settings at close to the store the application read
// them from, so that what the user changed is there at the next start.
#include <gtest/gtest.h>

#include <string>

#include "core/base/configuration.h"
#include "core/experiment/session.h"
#include "instruments/interface_manager.h"
#include "platform/com/control_loader.h"
#include "platform/os/registry_store.h"
#include "shell/app/document_templates.h"
#include "shell/frame/program_frame.h"
#include "tests/support/test_support.h"
#include "tests/support/test_world.h"

namespace ORV {
namespace {

TEST(MainFrameSettings, ChangesAreSavedToTheApplicationsStoreAndReadBackAtTheNextStart) {
  ORV::Test::SandboxedHome home;
  const std::string file = home.root() + "/application-settings.dat";
  {
    OS::RegistryStore store(file);
    Configuration configuration(store);
    configuration.Load();
    ASSERT_FALSE(configuration.AutoThreshold);
    configuration.AutoThreshold = true;
    // The camera window the frame makes hosts the analysis control.
    const Com::ControlFactory controls(store, {ORV_ANALYSIS_CONTROL_DIR});
    Shell::DocumentTemplates templates;
    std::unique_ptr<CMainFrame> frame =
        CreateMainFrame({configuration, ORV::Test::SharedSession().Experiment(), ORV::Test::SharedClock(),
                         ORV::Test::SharedInstruments(), controls},
                        templates);
    ASSERT_TRUE(frame->IsCreated());
    frame->WaitForInstruments();
    ASSERT_TRUE(frame->OnClose(false));
  }
  OS::RegistryStore reopened(file);
  Configuration next(reopened);
  next.Load();
  EXPECT_TRUE(next.AutoThreshold);
  // The user's store was left alone.
  Configuration fromUserStore(OS::RegistryStore::User());
  fromUserStore.Load();
  EXPECT_FALSE(fromUserStore.AutoThreshold);
}

}  // namespace
}  // namespace ORV
