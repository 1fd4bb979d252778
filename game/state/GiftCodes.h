// The gift codes redeemed on this device, oldest first, as stored in "keyGift" (a JSON array of
// strings), and the payment of a code the backend accepted: its coins and, for a code that pays
// once per device, its place in the list, in one transaction. The state store forwards its
// gift-code names here; the gift-code dialog and the backup restore use it.
#pragma once

#include <memory>
#include <string>
#include <vector>

class GiftCodes {
public:
    // The one list of the process.
    static GiftCodes& get();

    // Reads "keyGift" (default "[]"); a stored value that is no array of strings gives an empty
    // list (elements that are not strings are skipped), with a log line.
    void load();
    // Back to an empty list with nothing read (a process that has not launched).
    void reset();

    // Appends `code` to the list and stores the list.
    void save(const std::string& code);
    // True when `code` was redeemed on this device before.
    bool isUsed(const std::string& code) const;
    const std::vector<std::string>& codes() const { return codes_; }

    // How a payment went.
    enum class Payment { Paid, AlreadyUsed };
    // Pays an accepted code's `coins`. A code of `oncePerDevice` kind is paid only when it is not
    // in the list yet, and then joins it in the same transaction as the coins. Posts the coin
    // notice when paid.
    Payment pay(const std::string& code, int coins, bool oncePerDevice);

    ~GiftCodes();

private:
    GiftCodes();
    // The parsed stored array, kept so new codes append to it.
    struct Document;
    std::unique_ptr<Document> doc_;
    std::vector<std::string> codes_;
};
