// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>

class AppDatabase;

// The password-protected backup file of the local mode: "VRBK1", a PBKDF2 salt, an AES-GCM
// nonce, then AES-256-GCM over a gzip stream of one JSON document holding the eight chat
// tables and the attachment files. Failures the user can act on are BackupException codes.
//
// Key derivation, cipher, compression, JSON text and the reading of the attachment files run on
// a worker: with 200000 rounds and every attachment in one document they would stall the
// window. The export reads the tables there, and a restore writes them and its files there,
// each through a connection of its own.
class Backup
{
public:
    static QCoro::Task<QByteArray> create(AppDatabase &db, QString password);
    // Replaces the eight tables and writes the files into filesDir/<id>/<name>. The files are
    // staged and moved into place only after the database has committed, so a failed restore
    // changes neither the rows nor the files.
    static QCoro::Task<void> restore(AppDatabase &db, QByteArray bytes, QString password, QString filesDir);
    // The longest document a restore inflates: it is held whole, with the files it decodes
    // beside it. A longer one is refused as "error_backup_format" before its memory is taken.
    static constexpr qsizetype maxDocumentSize = qsizetype(1) << 30;

    // PBKDF2-HMAC-SHA256 over the UTF-8 password, 200000 rounds, 32 bytes.
    static QByteArray _key(const QString &password, const QByteArray &salt);
};
