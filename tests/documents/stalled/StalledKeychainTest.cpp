// Runs inside run-with-stalled-secret-service.sh: the session's Secret Service takes every call
// and never answers, as a hung keyring daemon does.
#include "documents/DefaultSecretValueCipher.h"
#include "documents/DocumentSecrets.h"
#include "platform/keychain/SecretServiceKeychain.h"
#include "records/SecureValueCipher.h"

#include <gio/gio.h>

#include <QObject>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <optional>

namespace ulvo::test {
namespace {

// How many calls the stalled service holds. Asked over the connection libsecret uses (the
// process's shared session bus), so it is answered only after every call sent before it arrived.
int heldCalls()
{
    GError *error = nullptr;
    GDBusConnection *bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    EXPECT_TRUE(bus) << (error ? error->message : "");
    if (!bus) {
        g_clear_error(&error);
        return -1;
    }
    GVariant *reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.secrets", "/org/ulvo/test", "org.ulvo.test.Stalled", "Calls", nullptr,
        G_VARIANT_TYPE("(i)"), G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, &error);
    g_object_unref(bus);
    EXPECT_TRUE(reply) << (error ? error->message : "");
    if (!reply) {
        g_clear_error(&error);
        return -1;
    }
    gint32 calls = -1;
    g_variant_get(reply, "(i)", &calls);
    g_variant_unref(reply);
    return calls;
}

TEST(StalledKeychainTest, ASilentServiceCostsOneShortWaitOffTheMainThread)
{
    Keychain::install(std::make_shared<SecretServiceKeychain>());

    // The main thread's heartbeat while the keychain is asked.
    int beats = 0;
    QTimer heartbeat;
    heartbeat.setInterval(10);
    QObject::connect(&heartbeat, &QTimer::timeout, [&beats] { ++beats; });
    heartbeat.start();

    std::optional<DocumentSecretResult> answer;
    int beatsBeforeAnswer = 0;
    QObject context;
    defaultSecretInBackground(&context, [&](const DocumentSecretResult &result) {
        answer = result;
        beatsBeforeAnswer = beats;
    });
    const auto patience = SecretServiceKeychain::kAnswerTimeout + std::chrono::seconds(5);
    ASSERT_TRUE(QTest::qWaitFor([&answer] { return answer.has_value(); }, int(patience.count())));
    EXPECT_EQ(answer->error, KeychainError::NoService) << answer->message.toStdString();
    EXPECT_FALSE(answer->secret);
    EXPECT_GT(beatsBeforeAnswer, 1) << "the main thread stood still while the keychain was asked";
    const int held = heldCalls();
    EXPECT_GT(held, 0) << "the lookup never reached the service";

    // Asked again, for the same item and for a save's secure value: answered at once, and
    // nothing more reaches the service.
    const DocumentSecretResult again = storedDefaultSecret();
    EXPECT_EQ(again.error, KeychainError::NoService);
    DefaultSecretValueCipher cipher;
    const auto sealed = cipher.seal("hunter2");
    ASSERT_FALSE(sealed.ok());
    EXPECT_EQ(sealed.error().kind, CodingError::Kind::invalidValue);
    EXPECT_TRUE(sealed.error().message().contains(answer->message))
        << sealed.error().message().toStdString();
    EXPECT_EQ(heldCalls(), held);

    Keychain::install(nullptr);
}

} // namespace
} // namespace ulvo::test
