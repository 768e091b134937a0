// The recovery record assembled after the walk: devices placed in their stages, and the devices
// and separations of parts the design does not hold.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qel_io/ork/recovery.hpp"
#include "walk_support.hpp"

namespace qel_io::ork {
namespace {

using namespace walk_support;
using recovery::DeployEvent;
using recovery::EventSetting;
using recovery::UnreadDevice;

// This is an axial offset of zero measured from the top, placed in each pod set and parallel stage
// below.
const std::string top = R"(<axialoffset method="top">0</axialoffset>)";

// Parses the text, walks the component tree from the root, then assembles the recovery record from
// the rocket element and the walk's rocket, devices and separations. With no rocket element the
// expectation fails and an empty record is returned, so the calling test keeps running.
recovery::Recovery recovery_of(const std::string& rocket) {
  const document::Document d = document_of(rocket);
  const component::Walked w = component::walk(d.root);
  const document::Element* r = d.root.child("rocket");
  EXPECT_NE(r, nullptr);
  return r ? recovery::read(*r, w.rocket.value, w.devices, w.separations) : recovery::Recovery{};
}

// The chute sits in the second stage, so its stage index is 1. Configuration a overrides only the
// altitude and keeps the default event and delay of 1.5; b, not listed, gets the default with no
// altitude. Only the lower stage states a separation event, so it alone yields a separation.
TEST(OrkRecoveryAssembly, DevicesTakeTheirStageAndSettingsPerConfiguration) {
  const std::string chute =
      "<parachute><id>chute</id><deployevent>apogee</deployevent><deploydelay>1.5</deploydelay>"
      R"(<deploymentconfiguration configid="a"><deployaltitude>150</deployaltitude></deploymentconfiguration>)"
      "</parachute>";
  const std::string upper =
      "<stage><id>s0</id><subcomponents><bodytube><id>t0</id><length>0.5</length><radius>0.03"
      "</radius><thickness>0.001</thickness></bodytube></subcomponents></stage>";
  const std::string lower = "<stage><id>s1</id><separationevent>burnout</separationevent><subcomponents>" +
                            tube_with(chute) + "</subcomponents></stage>";
  const recovery::Recovery r =
      recovery_of("<rocket><subcomponents>" + upper + lower + "</subcomponents></rocket>");
  ASSERT_EQ(r.devices.size(), 1u);
  const recovery::RecoveryDevice& d = r.devices[0];
  EXPECT_EQ(d.id, "chute");
  EXPECT_EQ(d.stage, 1u);
  EXPECT_EQ(d.deployment_in("a"), (EventSetting<DeployEvent>{DeployEvent::Apogee{}, 150.0, 1.5}));
  EXPECT_EQ(d.deployment_in("b"), (EventSetting<DeployEvent>{DeployEvent::Apogee{}, std::nullopt, 1.5}));
  ASSERT_EQ(r.separations.size(), 1u);
  EXPECT_EQ(r.separations[0].id, "s1");
  EXPECT_EQ(r.separations[0].stage, 1u);
  EXPECT_TRUE(r.unread.empty());
  EXPECT_TRUE(r.unread_separations.empty());
}

TEST(OrkRecoveryAssembly, DevicesOfPartsTheDesignDoesNotHold) {
  // Each case gives the rocket text, the devices and separations expected as unread, and the count
  // of devices that are read. Each unread entry is a path, a tag and the tag of the part holding
  // it.
  struct Case {
    std::string name;
    std::string rocket;
    std::vector<UnreadDevice> unread;
    std::vector<UnreadDevice> unread_separations;
    std::size_t devices = 0;
  };
  // The string copy of tube_at lets the paths below be joined with +.
  const std::string tube_at_s = tube_at;
  const std::string chute = "<parachute/>";
  const std::string pod_tube =
      "<bodytube><length>0.2</length><radius>0.02</radius><thickness>0.001</thickness>"
      "<subcomponents>" +
      chute + "</subcomponents></bodytube>";
  // Where no refused part holds the device, as with the inner tube and the streamer, the device's
  // own tag stands as its holder. The refused parallel stage leaves both its parachute and its
  // separation unread.
  const std::vector<Case> cases = {
      // Refused after its pods, and their parachute, were read.
      {"refused pod set",
       one_stage(tube_with(R"(<podset><instancecount>2</instancecount>)" + top +
                           R"(<radiusoffset method="free">-0.05</radiusoffset><subcomponents>)" + pod_tube +
                           "</subcomponents></podset>")),
       {{tube_at_s + "/podset[0]/bodytube[0]/parachute[0]", "parachute", "podset"}},
       {}},
      {"inner tube of negative wall",
       one_stage(tube_with("<innertube><length>0.1</length><outerradius>0.01</outerradius><thickness>-0.001"
                           "</thickness><subcomponents>" +
                           chute + "</subcomponents></innertube>")),
       {{tube_at_s + "/innertube[0]/parachute[0]", "parachute", "parachute"}},
       {}},
      {"streamer where the walk reads no part",
       "<rocket><subcomponents><stage><subcomponents><streamer/></subcomponents></stage></subcomponents></"
       "rocket>",
       {{"openrocket/rocket/stage[0]/streamer[0]", "streamer", "streamer"}},
       {}},
      // A parallel stage is refused on a rocket of two axial stages.
      {"refused parallel stage",
       "<rocket><subcomponents>" + std::string("<stage><subcomponents>") +
           tube_with("<parallelstage>" + top + "<separationevent>burnout</separationevent><subcomponents>" +
                     pod_tube + "</subcomponents></parallelstage>") +
           "</subcomponents></stage><stage/></subcomponents></rocket>",
       {{tube_at_s + "/parallelstage[0]/bodytube[0]/parachute[0]", "parachute", "parallelstage"}},
       {{tube_at_s + "/parallelstage[0]", "parallelstage", "parallelstage"}}},
      // Read, but stating no separation: it holds what is unread, and its own mapped parachute is not.
      {"parallel stage without separation",
       one_stage(tube_with("<parallelstage><instancecount>1</instancecount>" + top +
                           R"(<radiusoffset method="free">0.1</radiusoffset><subcomponents>)" + pod_tube +
                           "</subcomponents></parallelstage>")),
       {},
       {},
       1},
  };
  // Each case's name is streamed with its expectations, so a failure shows which rocket produced
  // it.
  for (const Case& c : cases) {
    const recovery::Recovery r = recovery_of(c.rocket);
    EXPECT_EQ(r.unread, c.unread) << c.name;
    EXPECT_EQ(r.unread_separations, c.unread_separations) << c.name;
    EXPECT_EQ(r.devices.size(), c.devices) << c.name;
  }
}

// The unread entry names the outermost refused part, the parallel stage, rather than the pod set
// nearer the parachute. No unread separation appears because this parallel stage states no
// separation event.
TEST(OrkRecoveryAssembly, AnOuterHolderWins) {
  // A parachute in a body tube of a pod set inside a refused parallel stage: the parallel stage
  // holds it.
  const std::string inner_pods = R"(<podset><instancecount>2</instancecount>)" + top +
                                 R"(<radiusoffset method="free">0.1</radiusoffset><subcomponents><bodytube>)"
                                 "<length>0.2</length><radius>0.02</radius><subcomponents><parachute/>"
                                 "</subcomponents></bodytube></subcomponents></podset>";
  const std::string rocket =
      "<rocket><subcomponents><stage><subcomponents>" +
      tube_with("<parallelstage>" + top +
                "<subcomponents><bodytube><length>0.2</length><radius>0.02</radius>"
                "<subcomponents>" +
                inner_pods + "</subcomponents></bodytube></subcomponents></parallelstage>") +
      "</subcomponents></stage><stage/></subcomponents></rocket>";
  const recovery::Recovery r = recovery_of(rocket);
  // The path runs from the tube through the parallel stage, its body tube, the pod set and the
  // pod's body tube down to the parachute.
  const std::string at =
      std::string(tube_at) + "/parallelstage[0]/bodytube[0]/podset[0]/bodytube[0]/parachute[0]";
  EXPECT_EQ(r.unread, (std::vector<UnreadDevice>{{at, "parachute", "parallelstage"}}));
  EXPECT_TRUE(r.unread_separations.empty());
}

}  // namespace
}  // namespace qel_io::ork
