#pragma once

#include "db/TDialect.h"

#include <QString>

// Where a database is: "sqlite:PATH" or "postgresql://user[:password]@host[:port]/db".
// parse() raises the platform's Exception with a Portuguese text for anything else.
class TDatabaseUrl {
public:
    static TDatabaseUrl parse(const QString& url);

    TDialect dialect() const { return m_dialect; }
    // SQLite: the file path (":memory:" for a private in-memory database).
    QString path() const { return m_path; }
    // PostgreSQL.
    QString userName() const { return m_user; }
    QString password() const { return m_password; }
    QString hostName() const { return m_host; }
    int port() const { return m_port; }
    QString databaseName() const { return m_databaseName; }

    // The address as it may be shown or logged: never the password.
    QString display() const;

    static constexpr int defaultPostgreSqlPort = 5432;

private:
    static TDatabaseUrl parseSqlite(const QString& url);
    static TDatabaseUrl parsePostgreSql(const QString& url);

    TDialect m_dialect = TDialect::SQLite;
    QString m_path;
    QString m_user;
    QString m_password;
    QString m_host;
    int m_port = defaultPostgreSqlPort;
    QString m_databaseName;
};
