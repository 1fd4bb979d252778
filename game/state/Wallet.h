// The player's coins: the stored balance ("gqv_coin", 200 for a new player), every credit and
// spend, and the coin notice that tells the coin labels on stage to show the new balance. A
// payment that goes with another write (a won level, a collected gift, a redeemed code) is made
// inside the caller's settings-store transaction, so that both reach the file or neither does.
#pragma once

// Posted (with no payload) by the wallet after a change of the balance; the coin labels on stage
// re-read it.
constexpr const char* kEventUpdateCoin = "event_update_coin";

namespace Wallet {

// Whether a change posts kEventUpdateCoin. Held is for a label that shows the change itself
// later (the daily gift's coin flies to the menu's coin label and sets it as it lands).
enum class Notice { Post, Held };

// The stored balance.
int balance();
// Adds `amount` (a reward) and stores it at once, then posts the coin notice unless held.
void credit(int amount, Notice notice = Notice::Post);
// Takes `price` (a purchase; the balance may go below zero, as the buyer checks it first) and
// posts the coin notice.
void spend(int price);
// Adds `delta` (may be negative) with no notice. A sum past the int range stops at its edge
// instead of wrapping.
void change(int delta);
// Sets the balance (a restored backup) and posts the coin notice.
void restore(int coins);

}  // namespace Wallet
