// lowmode: the lowest mode of K - lambda M = 0 by inverse iteration.
// The program takes no arguments; everything comes from the dialogue.
#include "front/run.h"
#include "platform/standard_streams.h"

int main() {
  lowmode::reserve_standard_descriptors();
  lowmode::ignore_broken_pipes();
  lowmode::buffer_standard_output();
  lowmode::run_program();
}
