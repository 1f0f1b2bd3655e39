#include "core/di/provider.h"
#include "core/storage/box_store.h"
#include "features/servers/data/box_server_repository.h"
#include "features/servers/data/server_providers.h"
#include "features/settings/data/settings_providers.h"
#include "support/fake_secret_store.h"
#include "support/run_task.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

using namespace tessivar;

TEST(Providers, UnboundServicesFailWithTheirMessages) {
    di::ProviderContainer container;
    struct Case {
        std::function<void()> read;
        const char *message;
    } cases[] = {
        {[&] { container.read(servers::serverRepositoryProvider); },
         "serverRepositoryProvider must be overridden in main()"},
        {[&] { container.read(settings::settingsRepositoryProvider); },
         "settingsRepositoryProvider must be overridden — call initSettingsBox() in main()"},
        {[&] { container.read(settings::terminalPrefsProvider); },
         "settingsRepositoryProvider must be overridden — call initSettingsBox() in main()"},
    };
    for (const Case &c : cases) {
        try {
            c.read();
            ADD_FAILURE() << c.message << ": no error";
        } catch (const di::NotImplementedError &e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

class BoundProvidersTest : public test::TempDirTest {};

TEST_F(BoundProvidersTest, DependentStateHoldersAreLazyAndLiveForTheRun) {
    storage::BoxStore store;
    store.initialise(path());
    auto repo = test::run(settings::initSettingsBox(store));
    test::run(store.openedBox("settings")->put(QStringLiteral("fontSize"), 18.0));
    di::ProviderContainer container;
    container.overrideWith(settings::settingsRepositoryProvider, repo);
    EXPECT_EQ(container.read(settings::settingsRepositoryProvider), repo);
    auto prefs = container.read(settings::terminalPrefsProvider);
    EXPECT_EQ(prefs->state().fontSize, 18.0);
    EXPECT_EQ(container.read(settings::terminalPrefsProvider), prefs);
    EXPECT_FALSE(container.read(settings::lockOnBackgroundProvider)->state());
}
