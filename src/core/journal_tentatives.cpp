#include "core/journal_tentatives.h"

#include "platform/fichier_synchronise.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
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

bool emplacementVideJournalTentatives(QByteArrayView octets) {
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

// A JSON text as a string of the entry: quotes, backslashes and control characters escaped,
// everything else as UTF-8.
void ajouterChaineJournalTentatives(QByteArray& texte, const QString& valeur) {
    texte.append('"');
    for (const char c : valeur.toUtf8()) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            texte.append('\\').append(c);
        } else if (u < 0x20) {
            static const char chiffres[] = "0123456789abcdef";
            texte.append("\\u00").append(chiffres[u >> 4]).append(chiffres[u & 0xf]);
        } else {
            texte.append(c);
        }
    }
    texte.append('"');
}

// The entry's JSON object, its keys in the order the document classes would write them. Built
// by hand: every write of money writes one, and the document classes cost more than the
// slot's own write.
QByteArray texteEntreeJournalTentatives(const TentativeEnVol& tentative) {
    QByteArray texte;
    texte.reserve(160);
    texte.append("{\"articles\":")
        .append(
            QByteArray::number(static_cast<double>(tentative.articles), 'g', QLocale::FloatingPointShortest))
        .append(",\"cle\":");
    ajouterChaineJournalTentatives(texte, tentative.cle);
    texte.append(",\"operation\":");
    ajouterChaineJournalTentatives(texte, tentative.operation);
    texte.append(",\"total\":");
    // Not a number nor an infinity has no JSON form: as the document classes, null (which
    // the reading refuses).
    if (std::isfinite(tentative.total))
        texte.append(QByteArray::number(tentative.total, 'g', QLocale::FloatingPointShortest));
    else
        texte.append("null");
    texte.append('}');
    return texte;
}

// An absolute path with no empty, "." nor ".." part and no final separator: what the folder
// objects would clean it to is itself, so that it can be cut and joined as text.
bool cheminPropreJournalTentatives(const QString& chemin) {
    return chemin.startsWith(QLatin1Char('/')) && chemin.size() > 1 && !chemin.endsWith(QLatin1Char('/')) &&
           !chemin.contains(QLatin1String("//")) && !chemin.contains(QLatin1String("/./")) &&
           !chemin.contains(QLatin1String("/../")) && !chemin.endsWith(QLatin1String("/.")) &&
           !chemin.endsWith(QLatin1String("/..")) && !chemin.contains(QLatin1Char('\\'));
}

} // namespace

JournalTentatives::JournalTentatives(const QString& dossierDonnees)
    : m_fichier(cheminPropreJournalTentatives(dossierDonnees)
                    ? dossierDonnees + QLatin1String("/tentatives")
                    : QDir(dossierDonnees).filePath(QStringLiteral("tentatives"))) {}

JournalTentatives JournalTentatives::pourBase(const QString& cheminBase) {
    // Every write of money asks for it: an absolute path gives its folder by its last
    // separator, without the file information object.
    if (cheminPropreJournalTentatives(cheminBase)) {
        const qsizetype separateur = cheminBase.lastIndexOf(QLatin1Char('/'));
        if (separateur > 0)
            return JournalTentatives(cheminBase.left(separateur));
    }
    return JournalTentatives(QFileInfo(cheminBase).absolutePath());
}

std::optional<int> JournalTentatives::ecrire(const TentativeEnVol& tentative) {
    const QByteArray texte = texteEntreeJournalTentatives(tentative);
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
    bool lu = false;
    bool libre = false;
    const std::optional<qint64> position = FichierSynchronise::ecrireSelonContenu(
        m_fichier, qint64(emplacements) * tailleEmplacement, octets,
        [&](const QByteArray& contenu) -> std::optional<qint64> {
            lu = true;
            // A slot that holds anything, readable or not, is an earlier run's until the next
            // start has reported it.
            for (int i = 0; i < emplacements; ++i) {
                if (!emplacementVideJournalTentatives(
                        QByteArrayView(contenu).sliced(i * tailleEmplacement, tailleEmplacement)) ||
                    emplacementsEnVolIci().contains(cleEmplacementJournalTentatives(m_fichier, i)))
                    continue;
                libre = true;
                return qint64(i) * tailleEmplacement;
            }
            return std::nullopt;
        });
    if (!position) {
        if (!lu)
            qWarning().noquote() << "[JournalTentatives] Journal" << m_fichier
                                 << "impossible à créer ou à lire";
        else if (!libre)
            qWarning().noquote() << "[JournalTentatives] Aucun emplacement libre pour" << tentative.cle;
        else
            qWarning().noquote() << "[JournalTentatives] Entrée" << tentative.cle << "impossible à écrire";
        return std::nullopt;
    }
    const int emplacement = static_cast<int>(*position / tailleEmplacement);
    emplacementsEnVolIci().insert(cleEmplacementJournalTentatives(m_fichier, emplacement));
    return emplacement;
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
