#include "core/journal_tentatives.h"

#include "platform/fichier_synchronise.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QSet>
#include <cmath>

namespace zelvan {

namespace {

// A slot: "ZVT1", the length of the text on 4 bytes, the first 8 bytes of its SHA-1, then the
// JSON text; zeros after it. A slot of zeros is empty.
const QByteArray signatureJournalTentatives("ZVT1");
constexpr int enTeteJournalTentatives = 16;

QByteArray empreinteJournalTentatives(const QByteArray& texte) {
    return QCryptographicHash::hash(texte, QCryptographicHash::Sha1).left(8);
}

// The slots this process wrote and has not emptied yet, by journal file. One program opens
// a data folder at a time, so these are the only slots of the folder whose attempt is still
// under way.
QMutex& verrouJournalTentatives() {
    static QMutex verrou;
    return verrou;
}
QSet<QString>& emplacementsEnVolIci() {
    static QSet<QString> emplacements;
    return emplacements;
}
QString cleEmplacementJournalTentatives(const QString& fichier, int emplacement) {
    return fichier + QLatin1Char('#') + QString::number(emplacement);
}

bool emplacementVideJournalTentatives(const QByteArray& octets) {
    for (const char c : octets)
        if (c != 0)
            return false;
    return true;
}

std::optional<TentativeEnVol> lireEmplacementJournalTentatives(const QByteArray& octets) {
    if (octets.size() != JournalTentatives::tailleEmplacement ||
        !octets.startsWith(signatureJournalTentatives))
        return std::nullopt;
    const auto octet = [&](int i) { return static_cast<quint32>(static_cast<unsigned char>(octets.at(i))); };
    const quint32 longueur = octet(4) | (octet(5) << 8) | (octet(6) << 16) | (octet(7) << 24);
    if (longueur > static_cast<quint32>(JournalTentatives::tailleEmplacement - enTeteJournalTentatives))
        return std::nullopt;
    const QByteArray texte = octets.mid(enTeteJournalTentatives, static_cast<int>(longueur));
    if (octets.mid(8, 8) != empreinteJournalTentatives(texte))
        return std::nullopt;
    QJsonParseError erreur;
    const QJsonDocument document = QJsonDocument::fromJson(texte, &erreur);
    if (erreur.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject objet = document.object();
    TentativeEnVol t;
    t.operation = objet.value(QStringLiteral("operation")).toString();
    t.cle = objet.value(QStringLiteral("cle")).toString();
    const QJsonValue total = objet.value(QStringLiteral("total"));
    const QJsonValue articles = objet.value(QStringLiteral("articles"));
    if (t.operation.isEmpty() || t.cle.trimmed().isEmpty() || !total.isDouble() || !articles.isDouble() ||
        !std::isfinite(total.toDouble()))
        return std::nullopt;
    t.total = total.toDouble();
    t.articles = static_cast<qint64>(articles.toDouble());
    return t;
}

} // namespace

JournalTentatives::JournalTentatives(const QString& dossierDonnees)
    : m_fichier(QDir(dossierDonnees).filePath(QStringLiteral("tentatives"))) {}

JournalTentatives JournalTentatives::pourBase(const QString& cheminBase) {
    return JournalTentatives(QFileInfo(cheminBase).absolutePath());
}

std::optional<int> JournalTentatives::ecrire(const TentativeEnVol& tentative) {
    const QByteArray texte =
        QJsonDocument(QJsonObject{{QStringLiteral("operation"), tentative.operation},
                                  {QStringLiteral("cle"), tentative.cle},
                                  {QStringLiteral("total"), tentative.total},
                                  {QStringLiteral("articles"), static_cast<double>(tentative.articles)}})
            .toJson(QJsonDocument::Compact);
    if (texte.size() > tailleEmplacement - enTeteJournalTentatives) {
        qWarning().noquote() << "[JournalTentatives] Entrée trop longue pour" << tentative.cle;
        return std::nullopt;
    }
    QByteArray octets = signatureJournalTentatives;
    const quint32 longueur = static_cast<quint32>(texte.size());
    for (int i = 0; i < 4; ++i)
        octets.append(static_cast<char>((longueur >> (8 * i)) & 0xff));
    octets += empreinteJournalTentatives(texte) + texte;
    octets.append(tailleEmplacement - octets.size(), '\0');

    QMutexLocker verrou(&verrouJournalTentatives());
    if (!FichierSynchronise::preparer(m_fichier, qint64(emplacements) * tailleEmplacement)) {
        qWarning().noquote() << "[JournalTentatives] Journal" << m_fichier << "impossible à créer";
        return std::nullopt;
    }
    QFile lecture(m_fichier);
    if (!lecture.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray contenu = lecture.read(qint64(emplacements) * tailleEmplacement);
    lecture.close();
    // A slot that holds anything, readable or not, is an earlier run's until the next start
    // has reported it.
    for (int i = 0; i < emplacements; ++i) {
        const QString cle = cleEmplacementJournalTentatives(m_fichier, i);
        if (emplacementsEnVolIci().contains(cle) ||
            !emplacementVideJournalTentatives(contenu.mid(i * tailleEmplacement, tailleEmplacement)))
            continue;
        if (!FichierSynchronise::ecrireSansSynchroniser(m_fichier, qint64(i) * tailleEmplacement, octets)) {
            qWarning().noquote() << "[JournalTentatives] Entrée" << tentative.cle << "impossible à écrire";
            return std::nullopt;
        }
        emplacementsEnVolIci().insert(cle);
        return i;
    }
    qWarning().noquote() << "[JournalTentatives] Aucun emplacement libre pour" << tentative.cle;
    return std::nullopt;
}

void JournalTentatives::retirer(int emplacement) {
    if (emplacement < 0 || emplacement >= emplacements)
        return;
    QMutexLocker verrou(&verrouJournalTentatives());
    if (!FichierSynchronise::ecrireSansSynchroniser(m_fichier, qint64(emplacement) * tailleEmplacement,
                                                    QByteArray(tailleEmplacement, '\0')))
        qWarning().noquote() << "[JournalTentatives] Emplacement" << emplacement << "de" << m_fichier
                             << "impossible à vider";
    emplacementsEnVolIci().remove(cleEmplacementJournalTentatives(m_fichier, emplacement));
}

QList<JournalTentatives::Entree> JournalTentatives::entrees() const {
    QList<Entree> liste;
    QFile fichier(m_fichier);
    if (!fichier.open(QIODevice::ReadOnly))
        return liste;
    const QByteArray contenu = fichier.read(qint64(emplacements) * tailleEmplacement);
    for (int i = 0; i * tailleEmplacement < contenu.size(); ++i) {
        const QByteArray octets = contenu.mid(i * tailleEmplacement, tailleEmplacement);
        if (!emplacementVideJournalTentatives(octets))
            liste << Entree{i, lireEmplacementJournalTentatives(octets)};
    }
    return liste;
}

bool JournalTentatives::enVolIci(int emplacement) const {
    QMutexLocker verrou(&verrouJournalTentatives());
    return emplacementsEnVolIci().contains(cleEmplacementJournalTentatives(m_fichier, emplacement));
}

} // namespace zelvan
