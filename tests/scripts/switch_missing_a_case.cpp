// A channel added to an enum without its case in a switch that names every value: the build must
// stop here, not warn and go on.
enum class Channel { Time, Position, Added };

int value_count(Channel channel) {
  switch (channel) {
    case Channel::Time:
      return 1;
    case Channel::Position:
      return 3;
  }
  return 0;
}
