// SPDX-License-Identifier: GPL-3.0-or-later
#include "account_page_state.h"

#include "i18n.h"
#include "settings_guard.h"
#include "state/app_state.h"
#include "ui/bridge/ui_services.h"
#include "ui/files/settings_picks.h"

using namespace Qt::StringLiterals;

namespace {

// The crop editor of the window's dialog host; nothing without one.
QCoro::Task<std::optional<QString>> editInHost(QString path)
{
    UiHost *host = ui_services::host();
    if (!host)
        co_return std::nullopt;
    co_return co_await host->editAvatar(std::move(path));
}

// One set for the whole process, made on first use and shared by all account pages, so a
// replacement also applies to pages that already exist.
AccountPageState::Pickers &pickers()
{
    static AccountPageState::Pickers installed{
        .pickImage = [] { return pickImagePath(); },
        .pickVideoOrGif = [] { return pickVideoOrGifPath(); },
        .editAvatar = [](QString path) { return editInHost(std::move(path)); },
    };
    return installed;
}

} // namespace

void AccountPageState::installPickers(Pickers replacement)
{
    // An empty member keeps the picker in place: a replacement with only pickImage set leaves the
    // other two as they were.
    Pickers &current = pickers();
    if (replacement.pickImage)
        current.pickImage = std::move(replacement.pickImage);
    if (replacement.pickVideoOrGif)
        current.pickVideoOrGif = std::move(replacement.pickVideoOrGif);
    if (replacement.editAvatar)
        current.editAvatar = std::move(replacement.editAvatar);
}

AccountPageState::AccountPageState(QObject *parent) : MyProfileState(nullptr, parent) { }

AccountPageState::AccountPageState(AppState &app, QObject *parent) : MyProfileState(&app, parent) { }

AccountPageState::~AccountPageState() = default;

UiHost *AccountPageState::_host() const
{
    return ui_services::host();
}

bool AccountPageState::hasEmojiStatus() const
{
    // hasRepo() must come first, as repository() is dereferenced right after it.
    return hasRepo() && !repository()->me().emojiStatus.isEmpty();
}

QString AccountPageState::emojiRowTitleKey() const
{
    return hasEmojiStatus() ? u"change_emoji_status"_s : u"set_emoji_status"_s;
}

// The first text of each item is the id that photoFlow() compares with the answer, so an id must
// change in both places. A local profile with a photo gets pick, view and remove; an online one
// without a photo gets pick and video.
QList<SheetItem> AccountPageState::photoMenuItems() const
{
    QList<SheetItem> items;
    if (!hasRepo())
        return items;
    items.append(SheetItem{u"pick"_s, ::tr(u"choose_photo"_s), {}, u"photo_library"_s, false});
    // The server turns a video into the animated photo; a local profile has none.
    if (isOnline())
        items.append(SheetItem{u"video"_s, ::tr(u"choose_video_avatar"_s), ::tr(u"choose_video_avatar_desc"_s),
                               u"movie"_s, false});
    const std::optional<QString> avatar = repository()->me().avatarPath;
    // A missing path and an empty one both mean that there is no photo to view or remove.
    if (avatar && !avatar->isEmpty()) {
        items.append(SheetItem{u"view"_s, ::tr(u"view_photos"_s), {}, u"image"_s, false});
        items.append(SheetItem{u"remove"_s, ::tr(u"remove_photo"_s), {}, u"delete"_s, true});
    }
    return items;
}

void AccountPageState::editDisplayName()
{
    settings_kit::runGuarded(this, editDisplayNameFlow());
}

void AccountPageState::editBio()
{
    settings_kit::runGuarded(this, editBioFlow());
}

void AccountPageState::chooseEmojiStatus()
{
    settings_kit::runGuarded(this, chooseEmojiStatusFlow());
}

void AccountPageState::photo()
{
    settings_kit::runGuarded(this, photoFlow());
}

// Common last step of the editing flows. The repository is read here and not handed in, because it
// may have changed or gone while a dialog was open; without one the change is dropped. Errors pass
// on to the flow that awaits this.
QCoro::Task<void> AccountPageState::_update(ProfileChange change)
{
    MessengerRepository *repo = repository();
    if (!repo)
        co_return;
    co_await repo->updateProfile(std::move(change));
}

// Asks for the name with the current one filled in and sends it on. Closing the prompt or
// answering with blanks changes nothing: "   " is dropped, while " Ann " is sent with its spaces.
QCoro::Task<void> AccountPageState::editDisplayNameFlow()
{
    const QPointer<AccountPageState> self(this);
    UiHost *host = _host();
    if (!host || !hasRepo())
        co_return;
    PromptRequest request;
    request.title = ::tr(u"display_name"_s);
    request.initial = repository()->me().displayName;
    request.maxLength = 64;
    const std::optional<QString> answer = co_await host->promptText(request);
    // The page may be destroyed while the prompt is open, so self is tested before any member is
    // used; the other flows do the same after their waits.
    if (!self || !answer || answer->trimmed().isEmpty())
        co_return;
    ProfileChange change;
    // As typed: the repository trims.
    change.displayName = *answer;
    co_await _update(change);
}

// Works like the name flow, but lets a blank answer through, so only a closed prompt leaves the
// bio unchanged.
QCoro::Task<void> AccountPageState::editBioFlow()
{
    const QPointer<AccountPageState> self(this);
    UiHost *host = _host();
    if (!host || !hasRepo())
        co_return;
    PromptRequest request;
    request.title = ::tr(u"bio"_s);
    request.initial = repository()->me().bio;
    request.maxLength = 500;
    const std::optional<QString> answer = co_await host->promptText(request);
    if (!self || !answer)
        co_return;
    ProfileChange change;
    // The empty answer clears the bio.
    change.bio = *answer;
    co_await _update(change);
}

QCoro::Task<void> AccountPageState::chooseEmojiStatusFlow()
{
    const QPointer<AccountPageState> self(this);
    UiHost *host = _host();
    if (!host || !hasRepo())
        co_return;
    // The host is told whether a status is set now. No answer ends the flow, whereas an empty
    // string is an answer and is sent on.
    const std::optional<QString> answer = co_await host->pickEmojiStatus(hasEmojiStatus());
    if (!self || !answer)
        co_return;
    ProfileChange change;
    change.emojiStatus = *answer;
    co_await _update(change);
}

// Shows the photo menu and carries out the chosen entry. The branches await their work, so an
// error in picking or uploading comes out of this flow and reaches the guard in photo().
QCoro::Task<void> AccountPageState::photoFlow()
{
    const QPointer<AccountPageState> self(this);
    UiHost *host = _host();
    if (!host || !hasRepo())
        co_return;
    const QList<SheetItem> items = photoMenuItems();
    const std::optional<QString> chosen = co_await host->sheet(items);
    if (!self || !chosen)
        co_return;
    if (*chosen == u"view"_s) {
        // Viewing is left to whoever listens to the signal; nothing in the profile changes.
        Q_EMIT viewPhotosRequested();
    } else if (*chosen == u"pick"_s) {
        co_await _pickPhoto();
    } else if (*chosen == u"video"_s) {
        co_await _pickAnimated();
    } else if (*chosen == u"remove"_s) {
        ProfileChange change;
        change.removeAvatar = true;
        co_await _update(change);
    }
}

QCoro::Task<void> AccountPageState::_pickPhoto()
{
    const QPointer<AccountPageState> self(this);
    const std::optional<QString> path = co_await pickers().pickImage();
    if (!self || !path)
        co_return;
    // A GIF goes round the crop editor and is sent whole. The test ignores case, so "Cat.GIF"
    // counts, and it looks only at the name, not at the content.
    if (path->toLower().endsWith(u".gif"_s)) {
        co_await _uploadAnimated(*path);
        co_return;
    }
    const std::optional<QString> square = co_await pickers().editAvatar(*path);
    // Leaving the crop editor without a result cancels the change; the uncropped picture is not
    // sent instead.
    if (!self || !square)
        co_return;
    ProfileChange change;
    change.avatarPath = *square;
    co_await _update(change);
}

QCoro::Task<void> AccountPageState::_pickAnimated()
{
    const QPointer<AccountPageState> self(this);
    const std::optional<QString> path = co_await pickers().pickVideoOrGif();
    if (!self || !path)
        co_return;
    co_await _uploadAnimated(*path);
}

// Sends the file uncropped, for GIFs from either picker and for videos. The path is taken by value
// so that the coroutine has its own copy while it waits.
QCoro::Task<void> AccountPageState::_uploadAnimated(QString path)
{
    const QPointer<AccountPageState> self(this);
    ProfileChange change;
    change.avatarPath = path;
    // A local profile keeps the GIF as it is: there is nothing to convert.
    if (!isOnline()) {
        co_await _update(change);
        co_return;
    }
    // The notice comes before the wait so that it shows during the upload. Without a host the
    // upload still goes ahead, only silently.
    if (UiHost *host = _host())
        host->showInfo(::tr(u"converting_video"_s));
    co_await _update(change);
    if (!self)
        co_return;
    // The host is fetched again because the earlier one may have gone during the upload. If the
    // update throws, this message is not reached.
    if (UiHost *host = _host())
        host->showInfo(::tr(u"avatar_updated"_s));
}
