// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

#include <exception>
#include <nlohmann/json.hpp>

// The one error hierarchy of the program. Every error has a code and a fixed text form,
// which the start-up error screen shows as it stands.
class VarnelError : public std::exception
{
public:
    ~VarnelError() override = default;
    virtual QString code() const = 0;
    // The fixed text form, e.g. "StorageException(bad_key)".
    virtual QString text() const = 0;
    const char *what() const noexcept override;

private:
    mutable QByteArray _what;
};

// An error whose text form is Name(code).
class CodedError : public VarnelError
{
public:
    explicit CodedError(QString code) : _code(std::move(code)) { }
    QString code() const override { return _code; }
    QString text() const override { return name() + u'(' + _code + u')'; }

protected:
    virtual QString name() const = 0;

private:
    QString _code;
};

#define VARNEL_CODED_ERROR(Name)                                          \
    class Name : public CodedError                                        \
    {                                                                     \
    public:                                                               \
        using CodedError::CodedError;                                     \
                                                                          \
    protected:                                                            \
        QString name() const override { return QStringLiteral(#Name); }   \
    };

// Expected failures of a repository operation; the code is a translation key.
VARNEL_CODED_ERROR(RepositoryException)
// Opening, keying and migrating a database.
VARNEL_CODED_ERROR(StorageException)
// Creating and restoring a backup file; the code is a translation key.
VARNEL_CODED_ERROR(BackupException)
// A message or file that could not be decrypted; the code names the cause.
VARNEL_CODED_ERROR(DecryptionException)
// The operating system's secure store failed (anything but a missing entry).
VARNEL_CODED_ERROR(SecureStoreException)

#undef VARNEL_CODED_ERROR

// A transport failure: no connection, a time-out, a broken TLS handshake.
// The cause is a type name such as "TimeoutException" or "SocketException".
class NetworkException : public VarnelError
{
public:
    explicit NetworkException(QString cause, QString detail = {})
        : _cause(std::move(cause)), _detail(std::move(detail)) { }
    QString code() const override { return _cause; }
    QString detail() const { return _detail; }
    QString text() const override { return QStringLiteral("NetworkException(") + _cause + u')'; }

private:
    QString _cause;
    QString _detail;
};

// An error answer of the server.
class ApiException : public VarnelError
{
public:
    ApiException(int status, QString code, nlohmann::ordered_json details = nullptr)
        : _status(status), _code(std::move(code)), _details(std::move(details)) { }
    int status() const { return _status; }
    QString code() const override { return _code; }
    const nlohmann::ordered_json &details() const { return _details; }
    QString text() const override
    {
        return QStringLiteral("ApiException(") + QString::number(_status) + QStringLiteral(", ") + _code + u')';
    }

private:
    int _status;
    QString _code;
    nlohmann::ordered_json _details;
};

// An update that could not be downloaded, checked or installed.
class UpdateException : public VarnelError
{
public:
    UpdateException(QString code, QString detail) : _code(std::move(code)), _detail(std::move(detail)) { }
    QString code() const override { return _code; }
    QString detail() const { return _detail; }
    QString text() const override
    {
        return QStringLiteral("UpdateException(") + _code + QStringLiteral(", ") + _detail + u')';
    }

private:
    QString _code;
    QString _detail;
};

// A statement that the database library refused: its extended result code and its message.
class SqliteException : public VarnelError
{
public:
    SqliteException(int resultCode, QString message) : _resultCode(resultCode), _message(std::move(message)) { }
    int resultCode() const { return _resultCode; }
    QString message() const { return _message; }
    QString code() const override { return QString::number(_resultCode); }
    QString text() const override
    {
        return QStringLiteral("SqliteException(") + QString::number(_resultCode) + QStringLiteral("): ") + _message;
    }

private:
    int _resultCode;
    QString _message;
};

// Small errors whose message is their code: bad arguments, bad formats, wrong state,
// and a JSON value of the wrong type or missing.
class MessageError : public VarnelError
{
public:
    explicit MessageError(QString message) : _message(std::move(message)) { }
    QString code() const override { return _message; }
    QString message() const { return _message; }
    QString text() const override { return prefix() + QStringLiteral(": ") + _message; }

protected:
    virtual QString prefix() const = 0;

private:
    QString _message;
};

#define VARNEL_MESSAGE_ERROR(Name, Prefix)                                \
    class Name : public MessageError                                      \
    {                                                                     \
    public:                                                               \
        using MessageError::MessageError;                                 \
                                                                          \
    protected:                                                            \
        QString prefix() const override { return QStringLiteral(Prefix); } \
    };

VARNEL_MESSAGE_ERROR(ArgumentError, "Invalid argument")
VARNEL_MESSAGE_ERROR(FormatError, "FormatException")
VARNEL_MESSAGE_ERROR(StateError, "Bad state")
VARNEL_MESSAGE_ERROR(JsonTypeError, "TypeError")
// A file that could not be opened, read, written or moved.
VARNEL_MESSAGE_ERROR(FileError, "FileSystemException")

#undef VARNEL_MESSAGE_ERROR

// The translation key to show for any failure: a repository or backup code, else "error_generic".
QString errorKey(const std::exception &e);
// The text form of any failure, for the start-up error screen.
QString errorText(const std::exception &e);
