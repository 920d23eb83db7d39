#pragma once

#include "purchase_documents/bon_reception_fournisseur.h"
#include "purchase_documents/commande_fournisseur.h"

#include <QByteArray>

namespace zelvan {

class LanguageNotifier;
struct Entreprise;
struct Etablissement;

// The thermal ticket of a purchase order, for 58 mm paper (32 characters) or, for a width of
// 80, 80 mm paper (48 characters). Every text goes through the CP850 codec after the reset
// and the code-table selection, so a stored name carries no command to the printer.
class CommandeFournisseurEscPosService {
public:
    explicit CommandeFournisseurEscPosService(const LanguageNotifier& langue) : m_langue(langue) {}
    QByteArray generer(bool couperPapier, const CommandeFournisseurComplete& commande,
                       const Entreprise& entreprise, const Etablissement& etablissement, int largeurPapierMm,
                       bool ouvrirTiroirCaisse, bool prixVisibles = true) const;

private:
    const LanguageNotifier& m_langue;
};

// The thermal ticket of a goods receipt, with its QR code "ZVC|BRF|<reference>" (module 5 on
// 80 mm paper, 4 otherwise, level L) and the receiver's signature line.
class BonReceptionFournisseurEscPosService {
public:
    explicit BonReceptionFournisseurEscPosService(const LanguageNotifier& langue) : m_langue(langue) {}
    QByteArray generer(bool couperPapier, const BonReceptionFournisseurComplet& reception,
                       const Entreprise& entreprise, const Etablissement& etablissement, int largeurPapierMm,
                       bool ouvrirTiroirCaisse, bool prixVisibles = true) const;

private:
    const LanguageNotifier& m_langue;
};

namespace DocumentsAchatTexte {
// A whole value without decimals, any other with two decimals and a decimal comma ("2,50").
QString figure(double valeur);
// dd/MM/yyyy.
QString date(const QDateTime& moment);
// The content of a receipt's QR code, on its PDF and its ticket.
QString contenuQrReception(const QString& reference);
} // namespace DocumentsAchatTexte

} // namespace zelvan
