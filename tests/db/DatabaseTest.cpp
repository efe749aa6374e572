// The connection class: URLs, opening on each engine, what the connection sets up and
// the database functions the query texts rely on.
#include "core/Exception.h"
#include "db/TDatabase.h"
#include "server/Schema.h"
#include "tests/support/TestDatabases.h"

#include <gtest/gtest.h>

#include <QSqlQuery>
#include <QTemporaryDir>
#include <thread>

using TestDatabases::EngineTest;

namespace {

QString parseError(const QString& url) {
    try {
        TDatabaseUrl::parse(url);
    } catch (const Exception& e) {
        return e.message();
    }
    return {};
}

TEST(DatabaseUrlTest, ReadsBothKindsOfAddress) {
    const TDatabaseUrl lite = TDatabaseUrl::parse("sqlite:var/zel.db");
    EXPECT_EQ(lite.dialect(), TDialect::SQLite);
    EXPECT_EQ(lite.path(), "var/zel.db");
    EXPECT_EQ(TDatabaseUrl::parse("sqlite:///tmp/a.db").path(), "/tmp/a.db");

    const TDatabaseUrl pg = TDatabaseUrl::parse("postgresql://zel:s%40nha@db.local:6543/fatura");
    EXPECT_EQ(pg.dialect(), TDialect::PostgreSQL);
    EXPECT_EQ(pg.userName(), "zel");
    EXPECT_EQ(pg.password(), "s@nha");
    EXPECT_EQ(pg.hostName(), "db.local");
    EXPECT_EQ(pg.port(), 6543);
    EXPECT_EQ(pg.databaseName(), "fatura");
    EXPECT_FALSE(pg.display().contains("nha")) << "the password must never be shown";
    EXPECT_EQ(TDatabaseUrl::parse("postgresql://zel@db/fatura").port(), 5432);
}

TEST(DatabaseUrlTest, BadAddressesSayWhatIsWrong) {
    EXPECT_EQ(parseError("  "), "Endereço do banco de dados não informado.");
    EXPECT_TRUE(parseError("mysql://u@h/db").contains("tipo de banco desconhecido"));
    EXPECT_TRUE(parseError("sqlite:").contains("caminho do arquivo não informado"));
    EXPECT_TRUE(parseError("postgresql://h:5432/db").contains("usuário não informado"));
    EXPECT_TRUE(parseError("postgresql://u@h:5432/").contains("nome do banco não informado"));
    EXPECT_TRUE(parseError("postgresql://u@h:0/db").contains("porta inválida"));
    EXPECT_TRUE(parseError("postgresql://u@h:porta/db").contains("malformado"));
    const QString withPassword = parseError("postgresql://u:segredo@h:5432/");
    EXPECT_FALSE(withPassword.isEmpty());
    EXPECT_FALSE(withPassword.contains("segredo"));
    EXPECT_TRUE(parseError("oracle:x").contains("Use sqlite:CAMINHO ou postgresql://"));
}

TEST(DatabaseTest, FailedOpensAreReportedAndLeaveTheConnectionClosed) {
    QTemporaryDir dir;
    TDatabase db;
    try {
        db.open("sqlite:" + dir.filePath("faltando.db"));
        FAIL() << "a missing file must not be created silently";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.message().startsWith("Não foi possível abrir o banco de dados sqlite:"));
        EXPECT_TRUE(e.message().contains("o arquivo não existe"));
    }
    EXPECT_FALSE(db.isOpen());
    EXPECT_FALSE(QFile::exists(dir.filePath("faltando.db")));
    EXPECT_THROW(
        db.open("sqlite:" + dir.filePath("sem/pasta.db"), TDatabase::OpenMode::CreateIfMissing),
        Exception);
    EXPECT_FALSE(db.isOpen());
    // Nothing listens on port 1.
    EXPECT_THROW(db.open("postgresql://zel@127.0.0.1:1/nada"), Exception);
    EXPECT_FALSE(db.isOpen());
}

class DatabaseEngineTest : public EngineTest {
protected:
    // The functions come from the schema on PostgreSQL and from the connection on SQLite.
    void openWithSchema(TDatabase& db) {
        db.open(url(), TDatabase::OpenMode::CreateIfMissing);
        if (db.dialect() == TDialect::PostgreSQL)
            Schema::create(db.database(), db.dialect());
    }
    static QVariant scalar(TDatabase& db, const QString& sql, const QVariant& bound = {}) {
        QSqlQuery q(db.database());
        EXPECT_TRUE(q.prepare(sql)) << sql.toStdString();
        if (sql.contains(":P"))
            q.bindValue(":P", bound);
        EXPECT_TRUE(q.exec() && q.next()) << sql.toStdString();
        return q.value(0);
    }
};

TEST_P(DatabaseEngineTest, OpensWithItsDialectAndUniqueConnectionNames) {
    TDatabase first;
    TDatabase second;
    first.open(url(), TDatabase::OpenMode::CreateIfMissing);
    second.open(url());
    EXPECT_TRUE(first.isOpen());
    EXPECT_TRUE(second.isOpen());
    EXPECT_NE(first.connectionName(), second.connectionName());
    EXPECT_EQ(first.dialect(),
              engine() == TestDatabases::Engine::SQLite ? TDialect::SQLite : TDialect::PostgreSQL);
    if (first.dialect() == TDialect::SQLite) {
        EXPECT_EQ(scalar(first, "PRAGMA journal_mode").toString(), "wal");
        EXPECT_EQ(scalar(first, "PRAGMA foreign_keys").toInt(), 1);
        EXPECT_EQ(scalar(first, "PRAGMA busy_timeout").toInt(), TDatabase::busyTimeoutMs);
    }
    // A thread opens its own connection while this one stays open.
    bool threadOpened = false;
    std::thread worker([&] {
        TDatabase own;
        own.open(url());
        QSqlQuery q(own.database());
        threadOpened = q.exec("SELECT 1") && q.next() && q.value(0).toInt() == 1;
    });
    worker.join();
    EXPECT_TRUE(threadOpened);
    first.close();
    EXPECT_FALSE(first.isOpen());
    EXPECT_TRUE(second.isOpen());
}

TEST_P(DatabaseEngineTest, ParamAndNvlFunctionsBehaveAlike) {
    TDatabase db;
    openWithSchema(db);
    // PARAM yields exactly one row, null included.
    EXPECT_EQ(scalar(db, "SELECT COUNT(*) FROM PARAM(CAST(:P AS TEXT)) X", QVariant()).toInt(), 1);
    EXPECT_TRUE(scalar(db, "SELECT X.PARAM FROM PARAM(CAST(:P AS TEXT)) X", QVariant()).isNull());
    EXPECT_EQ(scalar(db, "SELECT X.PARAM FROM PARAM(CAST(:P AS TEXT)) X", "0002").toString(),
              "0002");
    EXPECT_EQ(scalar(db, "SELECT NVLSTR(NULL, 'b')").toString(), "b");
    EXPECT_EQ(scalar(db, "SELECT NVLSTR('a', 'b')").toString(), "a");
    EXPECT_TRUE(scalar(db, "SELECT NVLSTR(NULL, NULL)").isNull());
    EXPECT_EQ(scalar(db, "SELECT NVLNUM(NULL, 0)").toInt(), 0);
    EXPECT_DOUBLE_EQ(scalar(db, "SELECT NVLNUM(2.5, 0)").toDouble(), 2.5);
}

ZEL_ALL_ENGINES(DatabaseEngineTest);

} // namespace
