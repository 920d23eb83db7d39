/*
 * Turns each document type into its stored name and its reference prefix, and turns a stored name
 * back into its type. The way back has no table of its own: depuis walks kTypesDocumentClient and
 * compares each nom with the text. A new type therefore needs the enum, the array and both
 * switches; left out of the array, it would be stored under its own name yet read back as facture.
 */
#pragma once

#include <QString>
#include <array>

namespace zelvan {

// The kinds of document issued to a customer, in their fixed order.
enum class TypeDocumentClient {
    facture,
    proforma,
    recuPaiement,
    recuAcompte,
    recuCreance,
    releveCompte,
    bonLivraison,
    bonCommande,
};

// The size is written out: a ninth entry without raising it does not compile, while a size above
// the entries would fill the spare places with facture, the enumerator of value zero.
inline constexpr std::array<TypeDocumentClient, 8> kTypesDocumentClient = {
    TypeDocumentClient::facture,      TypeDocumentClient::proforma,    TypeDocumentClient::recuPaiement,
    TypeDocumentClient::recuAcompte,  TypeDocumentClient::recuCreance, TypeDocumentClient::releveCompte,
    TypeDocumentClient::bonLivraison, TypeDocumentClient::bonCommande,
};

// The stored name of a type (the `type` column) and the prefix of its references.
struct TypesDocumentClient {
    // Changing a text here makes rows stored under the old one read back as facture.
    static QString nom(TypeDocumentClient type) {
        switch (type) {
        case TypeDocumentClient::facture:
            return QStringLiteral("facture");
        case TypeDocumentClient::proforma:
            return QStringLiteral("proforma");
        case TypeDocumentClient::recuPaiement:
            return QStringLiteral("recuPaiement");
        case TypeDocumentClient::recuAcompte:
            return QStringLiteral("recuAcompte");
        case TypeDocumentClient::recuCreance:
            return QStringLiteral("recuCreance");
        case TypeDocumentClient::releveCompte:
            return QStringLiteral("releveCompte");
        case TypeDocumentClient::bonLivraison:
            return QStringLiteral("bonLivraison");
        case TypeDocumentClient::bonCommande:
            return QStringLiteral("bonCommande");
        }
        // Reached only by a value outside the enumerators, such as a cast integer. Without a
        // default label, the compiler can warn of a type missing from the switch.
        return QStringLiteral("facture");
    }

    static QString prefixe(TypeDocumentClient type) {
        switch (type) {
        case TypeDocumentClient::facture:
            return QStringLiteral("FAC");
        case TypeDocumentClient::proforma:
            return QStringLiteral("PRO");
        case TypeDocumentClient::recuPaiement:
            return QStringLiteral("RCP");
        case TypeDocumentClient::recuAcompte:
            return QStringLiteral("ACP");
        case TypeDocumentClient::recuCreance:
            return QStringLiteral("RCR");
        case TypeDocumentClient::releveCompte:
            return QStringLiteral("RLC");
        case TypeDocumentClient::bonLivraison:
            return QStringLiteral("BLV");
        case TypeDocumentClient::bonCommande:
            return QStringLiteral("CMD");
        }
        return QStringLiteral("FAC");
    }

    // The type a stored name names; any other text, the empty one included, is an invoice.
    static TypeDocumentClient depuis(const QString& nomStocke) {
        // The comparison is exact, case included: "recuAcompte" matches on the fourth turn,
        // "recuacompte" on none.
        for (const TypeDocumentClient type : kTypesDocumentClient) {
            if (nom(type) == nomStocke)
                return type;
        }
        return TypeDocumentClient::facture;
    }
};

} // namespace zelvan
