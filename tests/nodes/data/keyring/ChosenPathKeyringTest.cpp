#include "documents/ChosenPath.h"
#include "graph/Project.h"
#include "platform/keychain/Keychain.h"

#include <gtest/gtest.h>

using namespace ulvo;

// Against the private gnome-keyring of run-in-keyring-session.sh: the first choice creates the
// per-user key in the Secret Service, and choices verify with it.
TEST(ChosenPathKeyringTest, TheKeyLivesInTheSecretService)
{
    const KeychainAttributes match = {{"service", "app.ulvo.chosen-paths"},
                                      {"account", "hmac-key"}};
    auto before = Keychain::shared()->search(match, false);
    ASSERT_TRUE(before.ok()) << before.message.toStdString();
    EXPECT_TRUE(before.value.empty());

    const Project project;
    const auto record =
        ChosenPath::seal("/srv/data/report.csv", ChosenPath::Purpose::Read, project);
    ASSERT_TRUE(record);
    EXPECT_EQ(ChosenPath::open(*record, ChosenPath::Purpose::Read, project),
              "/srv/data/report.csv");
    EXPECT_FALSE(ChosenPath::open(*record, ChosenPath::Purpose::Write, project));

    auto key = Keychain::shared()->find(match);
    ASSERT_TRUE(key.ok()) << key.message.toStdString();
    EXPECT_EQ(key.value.secret.size(), 32);
    // The record holds the path and its seal, never the key.
    EXPECT_FALSE(record->contains(key.value.secret.toBase64()));
}
