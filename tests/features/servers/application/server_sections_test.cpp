/*
 * Tests how the server list is filtered, grouped and labelled. serverMatchesQuery decides which
 * servers a query keeps, and filterServers groups the survivors into ServerSection values, orders
 * the sections and the servers inside them, and drops sections left empty. The remaining tests
 * cover the French texts shown for section headers, status pills and deletion.
 */
#include "features/servers/application/server_sections.h"

#include <gtest/gtest.h>

using namespace tessivar;
using namespace tessivar::servers;

namespace {

// The label doubles as the id, and host and username are fixed, so a query can only select through
// the label, group and tags the test picks.
Server server(const QString &label, std::optional<QString> group = std::nullopt,
              QStringList tags = {}) {
    Server s;
    s.id = label;
    s.label = label;
    s.host = QStringLiteral("10.0.0.1");
    s.username = QStringLiteral("deploy");
    s.group = std::move(group);
    s.tags = std::move(tags);
    return s;
}

QStringList labels(const QList<Server> &list) {
    QStringList out;
    for (const Server &s : list)
        out.append(s.label);
    return out;
}

QStringList groups(const QList<ServerSection> &sections) {
    QStringList out;
    for (const ServerSection &s : sections)
        out.append(s.group);
    return out;
}

} // namespace

TEST(ServerFilter, MatchesLabelHostUserGroupAndTagsOnlyCaseInsensitively) {
    Server noted = server("box");
    noted.host = "10.9.9.9";
    noted.username = "alice";
    noted.notes = "prod notes";
    noted.macAddress = "AA:BB:CC:DD:EE:FF";
    noted.broadcastAddress = "10.0.0.255";
    noted.port = 2222;

    struct Case {
        const char *query;
        Server server;
        bool matches;
    };
    // The query is trimmed and compared as a Unicode lower-cased substring. Only label, host,
    // username, group and tags are searched, and a blank query matches every server.
    const Case cases[] = {
        {"Prod", server("web", QString("production")), true},
        {"Prod", server("web", std::nullopt, {"PROD-eu"}), true},
        {"Prod", server("preprod-db"), true},
        {"prod", noted, false},            // notes are not searched
        {"AA:BB", noted, false},           // nor the MAC address
        {"10.0.0.255", noted, false},      // nor the broadcast address
        {"2222", noted, false},            // nor the port
        {"ALICE", noted, true},            // username
        {" 10.9.9 ", noted, true},         // host, query trimmed
        {"   ", noted, true},              // blank query keeps everything
        {"é", server("Été"), true},        // lower-casing is Unicode
        {"ete", server("Été"), false},     // no accent folding
        {"web*", server("web-01"), false}, // no wildcards
    };
    for (const Case &c : cases)
        EXPECT_EQ(serverMatchesQuery(c.server, QString::fromUtf8(c.query)), c.matches)
            << c.query << " / " << c.server.label.toStdString();
}

TEST(ServerFilter, GroupsAreOrderedByLowerCasedNameWithNoGroupLast) {
    const QList<Server> list = {server("a", QString("gamma")), server("b"),
                                server("c", QString("beta")), server("d", QString("")),
                                server("e", QString("Alpha"))};
    // Sections are ordered by lower-cased group name, so "Alpha" comes before "beta" regardless of
    // case. The section with no group comes last and has "" as its name.
    const auto sections = filterServers(list, {});
    EXPECT_EQ(groups(sections), QStringList({"Alpha", "beta", "gamma", ""}));
    // A null group and an empty stored group share the last section.
    EXPECT_EQ(labels(sections.last().servers), QStringList({"b", "d"}));
}

TEST(ServerFilter, ServersOrderedByLastConnectionThenLabel) {
    Server yesterday = server("yesterday", QString("g"));
    yesterday.lastConnectedAt = LocalDateTime::fromParts(2025, 6, 9, 12);
    Server hourAgo = server("hour", QString("g"));
    hourAgo.lastConnectedAt = LocalDateTime::fromParts(2025, 6, 10, 11);
    const QList<Server> list = {server("Zulu", QString("g")), yesterday,
                                server("alpha", QString("g")), hourAgo};
    // Servers with a last connection come first, most recent first. The rest follow in
    // case-insensitive label order, which puts "alpha" before "Zulu".
    const auto sections = filterServers(list, {});
    ASSERT_EQ(sections.size(), 1);
    EXPECT_EQ(labels(sections[0].servers), QStringList({"hour", "yesterday", "alpha", "Zulu"}));
}

TEST(ServerFilter, LabelsAndGroupsCompareByCodeUnitsAfterLowerCasing) {
    // é (U+00E9) sorts after every ASCII letter.
    const auto sections = filterServers(
        {server("éclair", QString("été")), server("zeta", QString("zone")), server("Beta")}, {});
    // "été" sorts after "zone" because the comparison uses UTF-16 code units, not locale order.
    EXPECT_EQ(groups(sections), QStringList({"zone", "été", ""}));
}

TEST(ServerFilter, ResultKeepsOnlyNonEmptySectionsAndMayBeEmpty) {
    const QList<Server> list = {server("web", QString("prod")), server("db", QString("stage"))};
    const auto sections = filterServers(list, "WEB");
    EXPECT_EQ(groups(sections), QStringList({"prod"}));
    // When nothing matches, the result is an empty list, not a list of empty sections.
    EXPECT_TRUE(filterServers(list, "nothing").isEmpty());
}

TEST(ServerTexts, HeadersPillsAndDeletionTexts) {
    // A blank group name gets the fixed "Non groupé" header.
    EXPECT_EQ(sectionHeaderText("prod"), "// prod");
    EXPECT_EQ(sectionHeaderText(""), "// Non groupé");

    Server withMac = server("w");
    withMac.macAddress = "AA:BB:CC:DD:EE:FF";
    // A connected server shows "Connecté" even when it has a MAC. Without a connection, a MAC
    // gives "WoL" and no MAC gives "SSH".
    EXPECT_EQ(statusPillText(withMac, true), "Connecté");
    EXPECT_EQ(statusPillText(withMac, false), "WoL");
    EXPECT_EQ(statusPillText(server("s"), false), "SSH");

    // The label is put between « and » as it is, even when it already contains those quotes.
    EXPECT_EQ(deleteDialogBody("a « b »"),
              "La configuration de « a « b » » sera définitivement supprimée.");
    EXPECT_EQ(deletedMessage("web-01"), "« web-01 » supprimé");
}
