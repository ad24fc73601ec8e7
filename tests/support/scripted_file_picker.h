// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// For the interface layers only (they link varnel_ui).
#include "core/errors.h"
#include "ui/files/file_picker_platform.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <deque>
#include <exception>
#include <memory>
#include <optional>
#include <variant>

// A file handed out by content only, as a portal or a phone may do: no local path.
class ContentPlatformFile final : public PlatformFile
{
public:
    ContentPlatformFile(QString name, QByteArray bytes, std::optional<int64_t> reportedLength)
        : _name(std::move(name)), _bytes(std::move(bytes)), _length(reportedLength)
    {
    }
    QString name() const override { return _name; }
    QUrl uri() const override { return QUrl(QStringLiteral("content://picker/") + _name); }
    QCoro::Task<std::optional<int64_t>> length() const override { co_return _length; }
    QCoro::Task<QByteArray> readAsBytes() const override { co_return _bytes; }

private:
    QString _name;
    QByteArray _bytes;
    std::optional<int64_t> _length;
};

// The dialogs as a test scripts them: each dialog takes the next answer (chosen paths, nothing
// for cancel, or a failure); with none left it is cancelled. Every dialog's arguments are kept.
// `handOut` queues whole lists for pickFiles instead, for files without a path.
class ScriptedFilePicker final : public DialogFilePicker
{
public:
    using Answer = std::variant<std::optional<QStringList>, std::exception_ptr>;
    std::deque<Answer> answers;
    std::deque<QList<PlatformFilePtr>> handOut;
    QList<OpenSaveFileArgs> asked;

    QCoro::Task<QList<PlatformFilePtr>> pickFiles() override
    {
        if (handOut.empty())
            co_return co_await DialogFilePicker::pickFiles();
        QList<PlatformFilePtr> files = handOut.front();
        handOut.pop_front();
        co_return files;
    }

protected:
    QCoro::Task<std::optional<QStringList>> showDialog(OpenSaveFileArgs args) override
    {
        asked.append(args);
        if (answers.empty())
            co_return std::nullopt;
        Answer answer = std::move(answers.front());
        answers.pop_front();
        if (auto *failure = std::get_if<std::exception_ptr>(&answer))
            std::rethrow_exception(*failure);
        co_return std::get<std::optional<QStringList>>(answer);
    }
};

// Installs a ScriptedFilePicker for the life of the fixture and puts the previous one back.
class ScopedFilePicker
{
public:
    ScopedFilePicker()
    {
        auto picker = std::make_unique<ScriptedFilePicker>();
        _picker = picker.get();
        _previous = FilePickerPlatform::setInstance(std::move(picker));
    }
    ~ScopedFilePicker() { FilePickerPlatform::setInstance(std::move(_previous)); }
    ScopedFilePicker(const ScopedFilePicker &) = delete;
    ScopedFilePicker &operator=(const ScopedFilePicker &) = delete;

    ScriptedFilePicker &operator*() const { return *_installed(); }
    ScriptedFilePicker *operator->() const { return _installed(); }

    void choose(QStringList paths) { _installed()->answers.emplace_back(std::optional<QStringList>(std::move(paths))); }
    void cancel() { _installed()->answers.emplace_back(std::optional<QStringList>()); }
    void fail() { _installed()->answers.emplace_back(std::make_exception_ptr(StateError(QStringLiteral("dialog failed")))); }

private:
    // A window installs the system's dialogs and frees the picker it replaces: made before the
    // window, this one would be written to after it is gone.
    ScriptedFilePicker *_installed() const
    {
        if (&FilePickerPlatform::instance() != _picker)
            qFatal("ScopedFilePicker: replaced since it was made; make it after the window");
        return _picker;
    }

    ScriptedFilePicker *_picker = nullptr;
    std::unique_ptr<FilePickerPlatform> _previous;
};
