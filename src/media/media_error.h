// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/errors.h"

// A failure of the media layer: a device that would not open, a description or candidate the
// peer connection refused, a reply that never came. The code names the cause; the detail is
// GStreamer's own message, for the debug output only.
class MediaError : public VarnelError
{
public:
    explicit MediaError(QString code, QString detail = {}) : _code(std::move(code)), _detail(std::move(detail)) { }
    QString code() const override { return _code; }
    QString detail() const { return _detail; }
    QString text() const override { return QStringLiteral("MediaError(") + _code + u')'; }

private:
    QString _code;
    QString _detail;
};
