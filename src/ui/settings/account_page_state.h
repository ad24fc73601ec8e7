// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "my_profile_state.h"
#include "repo/messenger_repository.h"
#include "ui/bridge/ui_host.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

class AppState;

// The account page: my name, bio, user name (online), photo and emoji status. Every change goes
// to the current repository's updateProfile through the guard, so a failure is a notice. The
// page re-reads me on the repository's ChatsChanged; without a repository it is empty and its
// flows stop.
class AccountPageState : public MyProfileState
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool hasEmojiStatus READ hasEmojiStatus NOTIFY changed)
    Q_PROPERTY(QString emojiRowTitleKey READ emojiRowTitleKey NOTIFY changed)

public:
    // The file dialogs and the crop editor; tests replace them.
    struct Pickers
    {
        std::function<QCoro::Task<std::optional<QString>>()> pickImage;
        std::function<QCoro::Task<std::optional<QString>>()> pickVideoOrGif;
        // The square picture's path, or nothing when cancelled.
        std::function<QCoro::Task<std::optional<QString>>(QString)> editAvatar;
    };
    static void installPickers(Pickers pickers);

    explicit AccountPageState(QObject *parent = nullptr);
    AccountPageState(AppState &app, QObject *parent = nullptr);
    ~AccountPageState() override;

    bool hasEmojiStatus() const;
    QString emojiRowTitleKey() const;
    // "pick" and "video"; then "view" and "remove" when I have a photo.
    QList<SheetItem> photoMenuItems() const;

    Q_INVOKABLE void editDisplayName();
    Q_INVOKABLE void editBio();
    Q_INVOKABLE void chooseEmojiStatus();
    Q_INVOKABLE void photo();

    QCoro::Task<void> editDisplayNameFlow();
    QCoro::Task<void> editBioFlow();
    QCoro::Task<void> chooseEmojiStatusFlow();
    QCoro::Task<void> photoFlow();

Q_SIGNALS:
    // The photo menu's "view": the view shows my photos.
    void viewPhotosRequested();

private:
    QCoro::Task<void> _pickPhoto();
    QCoro::Task<void> _pickAnimated();
    QCoro::Task<void> _uploadAnimated(QString path);
    QCoro::Task<void> _update(ProfileChange change);
    UiHost *_host() const;
};
