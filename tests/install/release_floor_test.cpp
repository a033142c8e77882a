// The rollback floors as text, in the install folder and the entry: one
// reading rule, under which what Setup can't read is no floor.
#include "install/release_floor.hpp"

#include <gtest/gtest.h>

namespace tolva::install {
namespace {

TEST(ReleaseFloor, ASequenceIsPlainDecimal) {
  EXPECT_EQ(read_sequence_number("0"), 0u);
  EXPECT_EQ(read_sequence_number("1767225600"), 1767225600u);
  EXPECT_EQ(read_sequence_number("18446744073709551615"), 18446744073709551615u);
  for (const char* text : {"", " 7", "7 ", "+7", "-7", "0x10", "1e9", "2.0", "18446744073709551616", "7\n"}) {
    EXPECT_EQ(read_sequence_number(text), std::nullopt) << '"' << text << '"';
  }
}

TEST(ReleaseFloor, FloorsTextRoundTripsAndSkipsWhatItCantRead) {
  const std::string a(64, 'a'), b(64, 'b');
  const list::SequenceFloors floors{{a, 500}, {"", 200}, {b, 18446744073709551615u}};
  EXPECT_EQ(floors_text(floors), "500 " + a + "\n200\n18446744073709551615 " + b + "\n");
  EXPECT_EQ(read_floors_text(floors_text(floors)), floors);
  // CRLF line ends read; a repeated key keeps its highest; anything else on
  // a line (a short or upper-case id, a trailing space, no number) drops it.
  const std::string text = "300 " + a + "\r\n600 " + a + "\n7 " + std::string(63, 'a') + "\n8 " + std::string(64, 'A') +
                           "\n9 \nx " + b + "\n\n 10\n";
  EXPECT_EQ(read_floors_text(text), (list::SequenceFloors{{a, 600}}));
  EXPECT_TRUE(read_floors_text("garbage").empty());
}

// The floors of an entry to put back travel on the clean-up copy's command
// line as one word.
TEST(ReleaseFloor, FloorsTokenRoundTrips) {
  const std::string a(64, 'a');
  for (const list::SequenceFloors& floors :
       {list::SequenceFloors{}, list::SequenceFloors{{"", 7}}, list::SequenceFloors{{a, 500}, {"", 200}}}) {
    EXPECT_EQ(read_floors_token(floors_token(floors)), floors) << floors_token(floors);
  }
  EXPECT_EQ(floors_token({{a, 500}, {"", 200}}), "500@" + a + ",200");
  for (const std::string& token : {std::string("x"), std::string("5,"), std::string("5@"), std::string("5@abc"),
                                   std::string(",5"), std::string("5 ")}) {
    EXPECT_EQ(read_floors_token(token), std::nullopt) << token;
  }
}

}  // namespace
}  // namespace tolva::install
