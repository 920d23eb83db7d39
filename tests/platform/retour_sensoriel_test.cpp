#include "platform/retour_sensoriel_systeme.h"

#include <QFile>
#include <QtEndian>
#include <gtest/gtest.h>

using namespace zelvan;

// The click is a compiled-in sound of our own: a short mono PCM wave that every sound
// output can play.
TEST(RetourSensorielSysteme, PlaysAShortPcmClickCompiledIntoTheProgram) {
    QFile fichier(RetourSensorielSysteme::sourceDuClic().mid(3)); // "qrc:/x" -> ":/x"
    ASSERT_TRUE(fichier.open(QIODevice::ReadOnly)) << fichier.fileName().toStdString();
    const QByteArray octets = fichier.readAll();
    ASSERT_GE(octets.size(), 44);
    EXPECT_EQ(octets.left(4), QByteArray("RIFF"));
    EXPECT_EQ(octets.mid(8, 4), QByteArray("WAVE"));
    const auto* d = reinterpret_cast<const uchar*>(octets.constData());
    EXPECT_EQ(qFromLittleEndian<quint16>(d + 20), 1) << "PCM";
    EXPECT_EQ(qFromLittleEndian<quint16>(d + 22), 1) << "mono";
    const quint32 frequence = qFromLittleEndian<quint32>(d + 24);
    const quint16 bits = qFromLittleEndian<quint16>(d + 34);
    EXPECT_EQ(bits, 16);
    const quint32 donnees = qFromLittleEndian<quint32>(d + 40);
    const double dureeMs = 1000.0 * donnees / (frequence * (bits / 8));
    EXPECT_GT(dureeMs, 5.0);
    EXPECT_LT(dureeMs, double(90)) << "one click ends before the second click of an error";

    // Without a sound output (this machine), playing is silent and harmless.
    RetourSensorielSysteme retour;
    retour.clic();
    retour.impulsion(ImpulsionHaptique::forte);
}
