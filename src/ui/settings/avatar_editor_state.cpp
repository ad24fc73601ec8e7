// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/settings/avatar_editor_state.h"

#include "core/detach.h"
#include "core/worker.h"
#include "i18n.h"
#include "ui/bridge/ui_host.h"
#include "ui/bridge/ui_services.h"
#include "ui/settings/avatar_editor_image.h"

#include <QPointer>

#include <optional>

// Passes the view's input to the crop and runs the save that ends the editor. Most input methods
// copy the crop, change it and let _changed() compare the two, so cropChanged fires only when the
// side, scale or offset differs. save() raises _saving and starts _save(), which hands the writer
// to a worker. _answered is shared by _save() and cancel(), so finished() is emitted at most once.
AvatarEditorState::AvatarEditorState(QImage picture, UiHost *host, Writer writer, QObject *parent)
    : QObject(parent),
      _picture(std::move(picture)),
      _crop(std::max(1, _picture.width()), std::max(1, _picture.height())),
      _host(host),
      _writer(writer ? std::move(writer) : Writer(&avatar_image::renderAndWrite))
{
}

void AvatarEditorState::_changed(const AvatarCrop &before)
{
    if (before.side() != _crop.side() || before.scale() != _crop.scale() || before.offset() != _crop.offset())
        Q_EMIT cropChanged();
}

void AvatarEditorState::setAvailable(double width, double height)
{
    const AvatarCrop before = _crop;
    _crop.layout(AvatarCrop::sideFor(QSizeF(width, height)));
    _changed(before);
}

void AvatarEditorState::wheel(double x, double y, double angleDeltaY)
{
    if (!_crop.laidOut())
        return;
    const AvatarCrop before = _crop;
    // The crop counts scrolling down as positive, as the wheel turns towards the user.
    _crop.wheel(QPointF(x, y), -angleDeltaY);
    _changed(before);
}

void AvatarEditorState::gestureStart(double x, double y)
{
    _crop.gestureStart(QPointF(x, y));
}

void AvatarEditorState::gestureUpdate(double x, double y, double factor)
{
    if (!_crop.laidOut())
        return;
    const AvatarCrop before = _crop;
    _crop.gestureUpdate(QPointF(x, y), factor);
    _changed(before);
}

void AvatarEditorState::doubleTap()
{
    if (!_crop.laidOut())
        return;
    const AvatarCrop before = _crop;
    _crop.doubleTap();
    _changed(before);
}

void AvatarEditorState::setSlider(double value)
{
    if (!_crop.laidOut())
        return;
    const AvatarCrop before = _crop;
    _crop.setSlider(value);
    _changed(before);
}

void AvatarEditorState::_setSaving(bool saving)
{
    if (_saving == saving)
        return;
    _saving = saving;
    Q_EMIT savingChanged();
}

void AvatarEditorState::save()
{
    if (_saving || _answered || !_crop.laidOut())
        return;
    // Set before the first await, so a second Enter in the same turn is ignored.
    _setSaving(true);
    detach(_save());
}

QCoro::Task<void> AvatarEditorState::_save()
{
    QPointer<AvatarEditorState> self(this);
    // Writer, picture, square and side are all taken before the wait: this object may be gone
    // during it, and later input must not change what is being written.
    Writer writer = _writer;
    const QImage picture = _picture;
    const QRectF source = _crop.sourceSquare();
    const int side = _crop.outputSide();
    std::optional<QString> path;
    try {
        path = co_await worker::run(std::move(writer), picture, source, side);
    } catch (...) {
        // A throw takes the same branch as an empty path below.
        path.reset();
    }
    // cancel() may have answered during the wait; the result is then dropped. self is tested
    // first, since _answered is a member.
    if (!self || _answered)
        co_return;
    if (!path || path->isEmpty()) {
        // _answered is still false here, so the user can save again or cancel.
        _setSaving(false);
        if (UiHost *host = _host ? _host : ui_services::host())
            host->showInfo(::tr(QStringLiteral("error_generic")));
        co_return;
    }
    // Set before the emit, so a handler that calls cancel() causes no second answer.
    _answered = true;
    Q_EMIT finished(*path);
}

void AvatarEditorState::cancel()
{
    if (_answered)
        return;
    _answered = true;
    Q_EMIT finished(QString());
}
