// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls
import Varnel.Ui

// Opens what a shared-media section asks for: a picture in the photo viewer and a video in the
// player, each pushed on the given stack; anything else with the system.
QtObject {
    function open(stack, kind, path, name) {
        if (kind !== "video" && kind !== "image") {
            AttachmentOpener.open({ name: name }, path)
            return
        }
        if (!stack)
            return
        if (kind === "video")
            stack.pushPage(videoPage, { path: path, title: name })
        else
            stack.pushPage(imagePage, { path: path, name: name, saveAction: () => Files.saveFileAs(path, name) })
    }

    readonly property Component imagePage: Component {
        ImageViewerScreen {}
    }
    readonly property Component videoPage: Component {
        VideoPlayerScreen {
            onSaveRequested: Files.saveFileAs(playerState.openedPath, title)
        }
    }
}
