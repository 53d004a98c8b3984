#include <gtest/gtest.h>

#include <set>

#include "LinkSettings.h"
#include "MqttError.h"
#include "Topics.h"

namespace ostrel::mqtt {
namespace {

TEST(Topics, KeysBecomeIdsThatNeverClash) {
    EXPECT_EQ(topicSafe(QStringLiteral("Front Door #2/+")), QStringLiteral("front_door_2_"));
    std::set<QString> taken;
    const auto add = [&](const QString& key, int number) {
        const QString id =
            uniqueAreaId(key, number, [&](const QString& i) { return taken.count(i) > 0; });
        taken.insert(id);
        return id;
    };
    EXPECT_EQ(add(QStringLiteral("Front Door"), 1), QStringLiteral("front_door"));
    EXPECT_EQ(add(QStringLiteral("front-door"), 2), QStringLiteral("front_door_2"));
    EXPECT_EQ(add(QStringLiteral("FRONT  DOOR"), 3), QStringLiteral("front_door_3"));
    EXPECT_EQ(add(QStringLiteral("Tür"), 4), QStringLiteral("t_r"));
    EXPECT_EQ(add(QStringLiteral("äöü"), 5), QStringLiteral("area5"));
    EXPECT_EQ(add(QStringLiteral("area5"), 6), QStringLiteral("area5_2"));
}

TEST(Topics, CommandPayloadsAndTopics) {
    EXPECT_EQ(commandValue(" 42\n", "i"), QVariant(42));
    EXPECT_EQ(commandValue("-7", "i"), QVariant(-7));
    for (const char* bad : {"", "4.5", "40%", "forty", "2147483648", "0x10"}) {
        EXPECT_FALSE(commandValue(bad, "i").isValid()) << bad;
    }
    EXPECT_EQ(commandValue("ON", "b"), QVariant(true));
    EXPECT_EQ(commandValue("false", "b"), QVariant(false));
    EXPECT_FALSE(commandValue("yes", "b").isValid());

    const Topics topics(QStringLiteral("Cam 1"), QStringLiteral("ha/"));
    EXPECT_EQ(topics.discovery("sensor", QStringLiteral("door_motion_percent")),
              QStringLiteral("ha/sensor/cam_1/door_motion_percent/config"));
    QString id;
    QString property;
    EXPECT_TRUE(
        topics.parseCommand(QStringLiteral("ostrel/cam_1/area/door/set/MotionSens"), id, property));
    EXPECT_EQ(id + u' ' + property, QStringLiteral("door MotionSens"));
    EXPECT_FALSE(
        topics.parseCommand(QStringLiteral("ostrel/cam_1/area/door/motion"), id, property));
    EXPECT_FALSE(topics.parseCommand(QStringLiteral("ostrel/cam_12/area/d/set/X"), id, property));
}

TEST(LinkSettings, BrokerUrls) {
    LinkSettings settings;
    applyBrokerUrl(QStringLiteral("mqtts://cam@broker.lan"), settings);
    EXPECT_TRUE(settings.tls);
    EXPECT_EQ(settings.port, LinkSettings::kTlsPort);
    EXPECT_EQ(settings.user, QStringLiteral("cam"));
    EXPECT_EQ(settings.url(), QStringLiteral("mqtts://cam@broker.lan"));
    applyBrokerUrl(QStringLiteral("mqtt://10.0.0.2:1884"), settings);
    EXPECT_EQ(settings.url(), QStringLiteral("mqtt://cam@10.0.0.2:1884"));
    for (const char* bad : {"http://broker", "mqtt://", "broker:1883", "mqtt://cam:secret@broker",
                            "mqtt://broker/topic"}) {
        EXPECT_THROW(applyBrokerUrl(QString::fromLatin1(bad), settings), MqttSettingsError) << bad;
    }
    EXPECT_THROW(checkDiscoveryPrefix(QStringLiteral("home/#")), MqttSettingsError);
}

}  // namespace
}  // namespace ostrel::mqtt
