/*
 * Checks how a print queue's device URI is turned into the vendor and product ids of a USB device.
 * The test builds a small device tree in a temporary folder, passes that folder to the lookup as
 * its root, then compares the answers for a table of URIs. The tree has to be written before the
 * first lookup, since the files on disk are what the URIs are matched against.
 */
#include "printing/peripheriques_usb_sysfs.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zelvan;

namespace {

// A sysfs tree of USB devices: each device folder with its attributes, and its interface
// folders with their class.
class SysfsUsb : public ::testing::Test {
protected:
    void appareil(const QString& nom, const QMap<QString, QString>& attributs,
                  const QString& classeInterface) {
        QDir(dossier.path()).mkpath(nom);
        for (auto it = attributs.cbegin(); it != attributs.cend(); ++it) {
            ecrire(nom + QLatin1Char('/') + it.key(), it.value());
        }
        // The interface folder sits beside the device folder, not inside it: device "1-2" gets
        // "1-2:1.0" in the same root, as sysfs lists USB devices.
        const QString interface = nom + QStringLiteral(":1.0");
        QDir(dossier.path()).mkpath(interface);
        ecrire(interface + QStringLiteral("/bInterfaceClass"), classeInterface);
    }
    // Ends the text with a newline, as sysfs attributes do, so the lookup has to trim what it
    // reads before comparing.
    void ecrire(const QString& chemin, const QString& texte) {
        QFile f(dossier.filePath(chemin));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(texte.toUtf8() + "\n");
    }
    std::optional<IdentifiantsUsb> pour(const QString& uri) {
        return PeripheriquesUsbSysfs::identifiantsPour(uri, dossier.path());
    }

    QTemporaryDir dossier;
};

} // namespace

TEST_F(SysfsUsb, TheQueueDeviceUriNamesThePrinterClassDevice) {
    // Same maker, model and serial as "1-2" below, but with interface class 03 (HID) where a
    // printer has 07. Only the class tells the two apart, so answering 046d:c52b would mean that
    // it was ignored.
    appareil(QStringLiteral("1-1"),
             {{QStringLiteral("idVendor"), QStringLiteral("046d")},
              {QStringLiteral("idProduct"), QStringLiteral("c52b")},
              {QStringLiteral("manufacturer"), QStringLiteral("EPSON")},
              {QStringLiteral("product"), QStringLiteral("TM-T20II")},
              {QStringLiteral("serial"), QStringLiteral("X1")}},
             QStringLiteral("03"));
    appareil(QStringLiteral("1-2"),
             {{QStringLiteral("idVendor"), QStringLiteral("04b8")},
              {QStringLiteral("idProduct"), QStringLiteral("0e15")},
              {QStringLiteral("manufacturer"), QStringLiteral("EPSON")},
              {QStringLiteral("product"), QStringLiteral("TM-T20II")},
              {QStringLiteral("serial"), QStringLiteral("X1")}},
             QStringLiteral("07"));
    appareil(QStringLiteral("2-1.4"),
             {{QStringLiteral("idVendor"), QStringLiteral("0fe6")},
              {QStringLiteral("idProduct"), QStringLiteral("811e")},
              {QStringLiteral("manufacturer"), QStringLiteral("Thermal Printer Co")},
              {QStringLiteral("product"), QStringLiteral("POS 80")}},
             QStringLiteral("07"));
    struct Cas {
        QString uri;
        std::optional<IdentifiantsUsb> attendu;
    };
    // "POS+80" and "POS%2080" both have to decode to "POS 80", and the lower-case maker has to
    // match "Thermal Printer Co". An unknown serial gives no ids even though maker and model
    // match.
    const std::vector<Cas> cas{
        // By serial number: the keyboard of the same name and serial is no printer.
        {QStringLiteral("usb://EPSON/TM-T20II?serial=X1&interface=1"),
         IdentifiantsUsb{QStringLiteral("04b8"), QStringLiteral("0e15")}},
        {QStringLiteral("usb://EPSON/TM-T20II?serial=AUTRE"), std::nullopt},
        // Without one, by maker and model as the spooler encodes them.
        {QStringLiteral("usb://Thermal%20Printer%20Co/POS+80"),
         IdentifiantsUsb{QStringLiteral("0fe6"), QStringLiteral("811e")}},
        {QStringLiteral("usb://thermal%20printer%20co/pos%2080?interface=1"),
         IdentifiantsUsb{QStringLiteral("0fe6"), QStringLiteral("811e")}},
        {QStringLiteral("usb://Autre/POS%2080"), std::nullopt},
        {QStringLiteral("socket://192.168.1.20:9100"), std::nullopt},
    };
    for (const Cas& c : cas) {
        EXPECT_EQ(pour(c.uri), c.attendu) << c.uri.toStdString();
    }
}
