/*
 * Builds the bytes of a printer test page and returns them without sending anything. One builder
 * receives the page in print order, from initialisation to the closing feed and optional cut, so
 * the order of the calls is the order on paper. The wording follows the current language, read
 * again for each text.
 */
#include "printing/page_test_imprimante.h"

#include "core/horloge.h"
#include "core/language_notifier.h"
#include "printing/esc_pos_builder.h"
#include "printing/esc_pos_text.h"

namespace zelvan {

PageTestImprimante::PageTestImprimante(Horloge& horloge, const LanguageNotifier& langue)
    : m_horloge(horloge), m_langue(langue) {}

// Exactly "fr" gives French; any other value falls back to English.
QString PageTestImprimante::selon(const QString& francais, const QString& anglais) const {
    return m_langue.value() == QLatin1String("fr") ? francais : anglais;
}

QByteArray PageTestImprimante::generer(const QString& libelleConnexion, bool couperPapier,
                                       int largeurPapierMm) const {
    // CP850 has neither the typographic apostrophe nor "œ", so texts that hold them pass through
    // the normaliser before the codec.
    const auto n = [](const QString& texte) { return normalizeEscPosText(texte); };
    EscPosBuilder b(largeurPapierMm == 80 ? 80 : 58, EscPosSingleByteCodec::cp850());
    b.initialiser().tableCaracteres();
    b.texte(QStringLiteral("ZelVan Rozududu"), StyleEscPos::titre());
    b.texte(n(selon(QStringLiteral("TEST D’IMPRESSION"), QStringLiteral("PRINT TEST"))),
            StyleEscPos::titre());
    b.regle(QLatin1Char('-'));
    b.texte(n(selon(QStringLiteral("Connexion : "), QStringLiteral("Connection: ")) + libelleConnexion));
    // Prints the width as received, not the layout chosen: 72 shows "72 mm" on the 58 mm layout.
    b.texte(n(selon(QStringLiteral("Papier : "), QStringLiteral("Paper: ")) +
              QString::number(largeurPapierMm) + QStringLiteral(" mm")));
    b.texte(n(selon(QStringLiteral("Date : "), QStringLiteral("Date: ")) +
              m_horloge.maintenant().toString(QStringLiteral("dd/MM/yyyy HH:mm"))));
    b.texte(selon(QStringLiteral("Texte normal"), QStringLiteral("Normal text")));
    b.texte(selon(QStringLiteral("Texte en gras"), QStringLiteral("Bold text")), StyleEscPos{true});
    b.texte(selon(QStringLiteral("Alignement centré"), QStringLiteral("Centered alignment")),
            StyleEscPos::centre());
    b.texte(selon(QStringLiteral("Alignement à gauche"), QStringLiteral("Left alignment")));
    b.texte(QStringLiteral("1234567890"));
    b.texte(QStringLiteral("1 500 FCFA"));
    b.texte(n(selon(QStringLiteral("Accents : É È Ê À Ç Ù Û Ô œ - l’appareil"),
                    QStringLiteral("Accents: É È Ê À Ç Ù Û Ô œ - device"))));
    b.regle(QLatin1Char('.'));
    b.tableCaracteres();
    b.qrCode(QByteArrayLiteral("ZelVan Rozududu - TEST IMPRESSION"), 4, NiveauCorrectionQr::L);
    b.texte(n(selon(QStringLiteral("Impression réussie."), QStringLiteral("Print completed successfully."))),
            StyleEscPos::centre());
    b.avancer(3);
    if (couperPapier) {
        // The blade of a thermal printer sits beyond the print head, so five more line feeds bring
        // the last lines past it before the cut.
        b.sautsDeLigne(5).couper();
    }
    return b.octets();
}

} // namespace zelvan
