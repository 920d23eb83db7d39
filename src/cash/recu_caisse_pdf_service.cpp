#include "cash/recu_caisse_pdf_service.h"

#include "cash/recu_caisse_esc_pos_service.h"
#include "core/enterprise_context.h"
#include "core/langue_active.h"
#include "printing/pdf_flow.h"

#include <QRegularExpression>

namespace zelvan {

namespace {

using T = RecuCaisseEscPosService;

constexpr double tailleTexte = 11;

// Fields not set here keep the defaults of TextePdf. There is no colour parameter: a caller that
// needs one sets it on the returned block before adding it, as the cancellation stamp does.
TextePdf texte(const QString& t, double taille = tailleTexte, bool gras = false,
               Qt::Alignment alignement = Qt::AlignLeft) {
    TextePdf p;
    p.texte = t;
    p.taille = taille;
    p.gras = gras;
    p.alignement = alignement;
    return p;
}

// A label in bold in its column and the value beside it, 3 points of room above and below.
// The value's lines are rows of their own, so that notes longer than a page carry on onto
// the next one instead of running past its bottom.
QList<BlocPdf> ligne(const QString& libelle, const QString& valeur, double largeur) {
    // "\r\n" has to come first in the alternation: tried after "\r", a Windows line end would
    // count as two breaks and leave an empty row between two lines.
    static const QRegularExpression saut(QStringLiteral("\r\n|\n|\r"));
    TableauPdf tableau;
    // The label column is fixed and the value takes what remains: with a content width of 482, the
    // value gets 482 - 135 = 347.
    tableau.largeurs = {RecuCaissePdfService::largeurLibelle, largeur - RecuCaissePdfService::largeurLibelle};
    // Splitting an empty value still yields one empty part, so the label is printed even with
    // nothing beside it. Blank lines inside a note are kept as blank rows.
    const QStringList lignes = valeur.split(saut);
    for (int i = 0; i < lignes.size(); ++i) {
        // Only the first row carries the label. A value "A\nB" gives "Motif :" beside A, then an
        // empty label cell beside B, which keeps B in the value column.
        tableau.lignes.append(
            {CellulePdf(texte(i == 0 ? libelle + QStringLiteral(" :") : QString(), tailleTexte, true), 6),
             CellulePdf(texte(lignes.at(i)))});
    }
    return {EspacePdf{3}, tableau, EspacePdf{3}};
}

} // namespace

QByteArray RecuCaissePdfService::generer(const RecuCaisseComplet& complet,
                                         const EnterpriseContext& contexte) const {
    const RecuCaisse& r = complet.recu;
    const FormatPagePdf format = FormatPagePdf::a4(marge);
    const double largeur = format.largeurContenu();
    PdfFlow flux(format);
    flux.setTitre(T::titre(r) + QStringLiteral(" ") + r.reference);
    const Qt::Alignment centre = Qt::AlignHCenter;

    flux.ajouter(texte(contexte.entreprise.nomAffiche(), 18, true, centre));
    flux.ajouter(texte(contexte.etablissement.nom, tailleTexte, false, centre));
    // A blank address is left out altogether, so that it leaves no empty line under the
    // establishment's name.
    if (!contexte.etablissement.adresse.trimmed().isEmpty()) {
        flux.ajouter(texte(contexte.etablissement.adresse, tailleTexte, false, centre));
    }
    flux.ajouter(EspacePdf{18});
    flux.ajouter(texte(T::titre(r), 17, true, centre));
    // A cancelled receipt can still be printed, so the stamp sits right under the title, larger
    // than it and in red.
    if (r.estAnnule()) {
        TextePdf annule = texte(LangueActive::selon("ANNULÉ", "CANCELLED"), 20, true, centre);
        annule.couleur = QColor(244, 67, 54);
        flux.ajouter(annule);
    }
    flux.ajouter(EspacePdf{12});

    const auto ajouterLigne = [&](const QString& libelle, const QString& valeur) {
        flux.ajouter(ligne(libelle, valeur, largeur));
    };
    ajouterLigne(LangueActive::selon("Référence", "Reference"), r.reference);
    ajouterLigne(LangueActive::selon("Statut", "Status"), r.statut);
    ajouterLigne(QStringLiteral("Date"), T::dateHeure(r));
    const QString caisse = LangueActive::selon("Caisse", "Cash register");
    ajouterLigne(caisse, caisse + QStringLiteral(" #") + QString::number(r.caisseId));
    // A draft has a register row but no session: sessionCaisseId stays empty until validerRecu
    // fills it.
    ajouterLigne(QStringLiteral("Session"), r.sessionCaisseId
                                                ? QStringLiteral("#") + QString::number(*r.sessionCaisseId)
                                                : LangueActive::selon("Non validée", "Not validated"));

    flux.ajouter(EspacePdf{6});
    flux.ajouter(SeparateurPdf{});
    flux.ajouter(EspacePdf{8});
    flux.ajouter(texte(T::montant(r.montant), 24, true, centre));
    flux.ajouter(EspacePdf{8});
    flux.ajouter(SeparateurPdf{});
    flux.ajouter(EspacePdf{6});

    // Used twice, as the label of the person's row and as the middle signature caption, so that
    // both name the same role.
    const QString personne = r.estEntree() ? LangueActive::selon("Remettant", "Payer")
                                           : LangueActive::selon("Bénéficiaire", "Beneficiary");
    // Empty when the receipt points to no movement. A draft paid by a mode outside the drawer
    // still reads "Non créé", since only a validated one reads "Hors caisse".
    QString mouvement = complet.mouvementReference;
    if (mouvement.isEmpty()) {
        // A validated receipt in a mode that does not feed the drawer has no movement by
        // design: "not created" would read as a movement gone missing.
        mouvement = r.estValide() && !r.mouvementeLaCaisse()
                        ? LangueActive::selon("Hors caisse", "Not in the drawer")
                        : LangueActive::selon("Non créé", "Not created");
    }
    // The reason is printed without vide because RecuCaisseService::valider refuses a receipt that
    // has none. The optional fields below go through it.
    ajouterLigne(LangueActive::selon("Motif", "Reason"), r.motif);
    ajouterLigne(QStringLiteral("Description"), T::vide(r.description));
    ajouterLigne(LangueActive::selon("Mode de paiement", "Payment method"), T::vide(r.modePaiement));
    ajouterLigne(personne, T::vide(r.nomRemettantOuBeneficiaire));
    ajouterLigne(LangueActive::selon("Téléphone", "Phone"), T::vide(r.telephone));
    ajouterLigne(LangueActive::selon("Numéro de pièce", "Document number"), T::vide(r.numeroPiece));
    ajouterLigne(QStringLiteral("Observations"), T::vide(r.observations));
    ajouterLigne(LangueActive::selon("Créé par", "Created by"), T::vide(r.utilisateurCreationNom));
    ajouterLigne(LangueActive::selon("Validé par", "Validated by"), T::vide(r.utilisateurValidationNom));
    ajouterLigne(LangueActive::selon("Mouvement de caisse", "Cash movement"), mouvement);
    // These two rows exist only on a cancelled receipt; a blank reason or name still shows as not
    // provided.
    if (r.estAnnule()) {
        ajouterLigne(LangueActive::selon("Motif d’annulation", "Cancellation reason"),
                     T::vide(r.motifAnnulation));
        ajouterLigne(LangueActive::selon("Annulé par", "Cancelled by"), T::vide(r.utilisateurAnnulationNom));
    }

    flux.ajouter(EspacePdf{40});
    TableauPdf signatures;
    // Equal values give the three captions columns of the same width.
    signatures.largeurs = {1, 1, 1};
    signatures.lignes.append(
        {CellulePdf(texte(LangueActive::selon("Caissier", "Cashier"), tailleTexte, true, centre)),
         CellulePdf(texte(personne, tailleTexte, true, centre)),
         CellulePdf(texte(LangueActive::selon("Responsable", "Manager"), tailleTexte, true, centre))});
    flux.ajouter(signatures);
    return flux.generer();
}

} // namespace zelvan
