// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Varnel.Ui

// The devices signed in to the current online account: this one first, the others revocable.
// Empty without an online account; a progress circle until the first answer.
SettingsPage {
    id: page
    objectName: "devicesPage"
    title: Tr.t("devices")

    DevicesPageState { id: devices }

    component DeviceTile: SettingsRow {
        id: tile
        required property string deviceId
        required property string deviceTitle
        required property string deviceSubtitle
        required property bool android
        required property bool revocable
        title: deviceTitle
        subtitle: deviceSubtitle
        leading: Component {
            DevicesIconBox {
                iconName: tile.android ? "smartphone" : "computer"
                color: tile.android ? "#55BE61" : "#3E88F7"
            }
        }
        ToolButton {
            objectName: "revokeDevice"
            visible: tile.revocable
            icon.source: "image://icon/logout/" + Theme.error
            icon.color: "transparent"
            ToolTip.visible: hovered
            ToolTip.text: Tr.t("revoke_device")
            onClicked: devices.revoke(tile.deviceId)
        }
    }

    BusyIndicator {
        objectName: "devicesLoading"
        visible: devices.isOnline && devices.loading
        running: visible
        Layout.alignment: Qt.AlignHCenter
        Layout.margins: 24
    }

    SettingsSection {
        objectName: "devicesThis"
        visible: devices.isOnline && !devices.loading
        title: Tr.t("this_device")
        Repeater {
            model: devices.thisDevice
            delegate: DeviceTile { objectName: "deviceTile" }
        }
    }

    SettingsSection {
        objectName: "devicesOther"
        visible: devices.isOnline && !devices.loading && devices.otherDevices.count > 0
        title: Tr.t("other_devices")
        footer: Tr.t("devices_footer")
        Repeater {
            model: devices.otherDevices
            delegate: DeviceTile { objectName: "deviceTile" }
        }
    }
}
