#include "catalogue/etiquette_produit_esc_pos_service.h"

#include "catalogue/code_produit_exception.h"
#include "catalogue/code_produit_service.h"
#include "catalogue/planche_etiquettes_service.h"
#include "core/enterprise_context.h"
#include "printing/esc_pos_builder.h"

#include <cmath>
#include <optional>

namespace zelvan {

namespace {

const QString& formatNonImprimable() {
    static const QString texte = QStringLiteral("Ce format ne peut pas être imprimé en ESC/POS.");
    return texte;
}

std::optional<TypeCodeBarresEscPos> symbologie(const QString& typeCode) {
    if (typeCode == QLatin1String("EAN13")) {
        return TypeCodeBarresEscPos::ean13;
    }
    if (typeCode == QLatin1String("EAN8")) {
        return TypeCodeBarresEscPos::ean8;
    }
    if (typeCode == QLatin1String("UPC_A")) {
        return TypeCodeBarresEscPos::upcA;
    }
    if (typeCode == QLatin1String("CODE39")) {
        return TypeCodeBarresEscPos::code39;
    }
    if (typeCode == QLatin1String("CODE128") || typeCode == QLatin1String("INTERNE") ||
        typeCode == QLatin1String("AUTRE")) {
        return TypeCodeBarresEscPos::code128;
    }
    return std::nullopt;
}

// QR data goes to the printer as Latin-1: a character beyond it would be stored as another
// one and scan as a different code.
QByteArray latin1Strict(const QString& texte) {
    for (const QChar c : texte) {
        if (c.unicode() > 0xFF) {
            throw CodeProduitException(formatNonImprimable());
        }
    }
    return texte.toLatin1();
}

// One label line's printable parts, prepared once for all its copies.
struct LignePreparee {
    QString nom;
    QString code;
    QByteArray donnees;
    std::optional<TypeCodeBarresEscPos> type;
    QString prix;
    QString categorie;
    QString unite;
};

} // namespace

QString EtiquetteProduitEscPosService::preparerTexte(const QString& texte) {
    QString t = texte;
    t.replace(QChar(0x2019), QLatin1Char('\''));
    t.replace(QChar(0x00B4), QLatin1Char('\''));
    t.replace(QChar(0x00BB), QLatin1Char('"'));
    t.replace(QChar(0x00A0), QLatin1Char(' '));
    t.replace(QChar(0x2022), QLatin1Char('.'));
    return t;
}

QByteArray EtiquetteProduitEscPosService::generer(const ConfigurationEtiquetteProduit& configuration,
                                                  const EnterpriseContext& contexte, bool couper,
                                                  int largeurPapierMm,
                                                  const QList<LigneEtiquetteProduit>& lignes) const {
    // Every line is checked before a byte is written, so that a bad line further down stops
    // the whole run rather than leave a half-built one.
    QList<LignePreparee> preparees;
    preparees.reserve(lignes.size());
    for (const LigneEtiquetteProduit& ligne : lignes) {
        CodeProduitService::validerCode(ligne.code, ligne.typeCode);
        LignePreparee p;
        p.nom = preparerTexte(ligne.produit.nom);
        p.code = CodeProduitService::normaliserCode(ligne.code, ligne.typeCode);
        // A code a Code 128 cannot carry as it is goes out as a QR code, as on the PDF.
        if (ligne.typeCode == QLatin1String("QR") ||
            PlancheEtiquettesService::codeImprimeEnQr(ligne.code, ligne.typeCode)) {
            p.donnees = latin1Strict(p.code);
        } else {
            p.type = symbologie(ligne.typeCode);
            if (!p.type) {
                throw CodeProduitException(formatNonImprimable());
            }
            p.donnees = p.code.toLatin1();
        }
        p.code = preparerTexte(p.code);
        p.prix = QString::number(static_cast<qint64>(std::llround(ligne.produit.prixVente))) +
                 QStringLiteral(" FCFA");
        p.categorie = preparerTexte(ligne.produit.categorie);
        p.unite = preparerTexte(ligne.produit.unite);
        preparees.append(p);
    }

    const QString commerce = preparerTexte(contexte.entreprise.nomAffiche());
    const int largeur = largeurPapierMm < 80 ? 58 : 80;
    EscPosBuilder b(largeur, EscPosSingleByteCodec::cp850());
    b.initialiser().tableCaracteres();
    const auto etiquette = [&](const LignePreparee& p) {
        if (configuration.afficherCommerce()) {
            b.ligneDepuisDebut(commerce, StyleEscPos::titre());
        }
        if (configuration.afficherNomProduit()) {
            b.ligneDepuisDebut(p.nom, StyleEscPos::titre());
        }
        if (!p.type) {
            b.qrCode(p.donnees, 5, NiveauCorrectionQr::L, AlignementEscPos::centre);
            b.ligneDepuisDebut(p.code, StyleEscPos::simple());
        } else {
            b.codeBarresTermine(*p.type, p.donnees, 70, 2, PositionTexteCodeBarres::dessous,
                                AlignementEscPos::centre);
        }
        if (configuration.afficherPrix()) {
            b.ligneDepuisDebut(p.prix, StyleEscPos::titre());
        }
        if (configuration.afficherCategorie()) {
            b.ligneDepuisDebut(p.categorie, StyleEscPos::simple());
        }
        if (configuration.afficherUnite() && !p.unite.isEmpty()) {
            b.ligneDepuisDebut(p.unite, StyleEscPos::simple());
        }
        b.avancer(2);
    };
    for (qsizetype i = 0; i < lignes.size(); ++i) {
        const int quantite = lignes.at(i).quantite;
        // The first copy may start from the previous line's style; the second starts from the
        // style a copy ends in, so every further copy is the second's bytes again.
        if (quantite >= 1) {
            etiquette(preparees.at(i));
        }
        if (quantite >= 2) {
            const qsizetype debut = b.taille();
            etiquette(preparees.at(i));
            b.repeter(debut, quantite - 2);
        }
    }
    if (couper) {
        b.sautsDeLigne(5).couper();
    }
    return b.octets();
}

} // namespace zelvan
