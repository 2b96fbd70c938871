/*
 * Holds the joke texts and turns them into lookup tables. Each bank is one raw string with a joke
 * per line; one table names the banks and another maps topics onto them, sometimes several topics
 * to one bank. Cutting a text into lines happens once, on first use, and the map by topic is then
 * copied from the map by bank. A draw first resolves its topic to a bank name and then looks up
 * the lines under that name, so the two tables must agree on the names. After they are built, the
 * maps stay unchanged for the rest of the run.
 */
#include "core/roast/RoastLibrary.h"

#include <array>
#include <utility>

namespace caldrix {

namespace {

// A machine at rest; never about fans (fanless machines get these).
constexpr std::string_view calmBank = R"lines(
No CPU drama. Suspicious.
Peace has entered the workspace.
Your machine has found its indoor voice.
All quiet on the processor front.
The CPU is reading a book. Do not disturb.
Nothing to roast. The kitchen is closed.
Your cores are on a coffee break.
The scheduler has nothing to schedule.
Idle hands, idle cores. Lovely.
The kernel is humming a lullaby.
So calm it’s almost a screensaver.
Your processor is practising mindfulness.
The load average is taking a nap.
Zero drama. Full marks.
The machine is on its best behaviour.
Calm enough to hear the electrons.
The CPU is waiting for something to do.
Nothing running hot. Nothing running wild.
Your processes are behaving. For now.
A quiet day at the silicon office.
The terminal is bored. That’s a good sign.
Your cores are stretching, not sweating.
Low load, high spirits.
The machine is basically meditating.
Everything is idle and accounted for.
The CPU graph is a flat line. A healthy one.
This is what efficiency looks like.
Your machine is coasting. Respect.
The processes are whispering today.
Not a single core is complaining.
Tranquillity, now with more threads.
The workload went home early.
Your processor is in holiday mode.
Quiet enough to hear the clock tick.
The tray icon has nothing to report.
Even the background jobs are relaxed.
The CPU is twiddling its transistors.
Serenity, brought to you by idle cycles.
Nothing to see here. Honestly.
Your machine is keeping its cool.
The cores are playing a quiet game of chess.
Low CPU. High standards.
The kernel has its feet up.
A perfectly uneventful moment.
Everything is fine. Genuinely fine.
The processor is waiting for inspiration.
Your machine has reached a zen garden state.
Spare cycles as far as the eye can see.
All processes present and politely quiet.
This calm is almost unsettling.
The CPU has cleared its schedule.
Your cores are doing nothing. Well done.
No hogs. No fuss. No notes.
A calm machine is a happy machine.
The idle loop is the star of the show.
Your processor is on a gentle stroll.
Nothing urgent. Nothing burning.
The threads are neatly folded.
Even the logs look relaxed.
The machine is humming, not hustling.
Plenty of headroom. Enjoy it.
A slow news day for your CPU.
Your cores have nothing to prove today.
Quiet mode: engaged by circumstance.
The scheduler is filing its nails.
Calm waters in the process table.
Not much happening. Suspiciously tidy.
Your machine is resting its eyes.
The CPU meter has gone to sleep.
Idle is a lifestyle choice.
Peak relaxation. Minimal computation.
Everything is running smoothly. Or barely.
The busy bees have left the hive.
Your processor is sipping tea.
A masterclass in doing very little.
The load is light and so is the mood.
Your machine is waiting politely.
Silence in the server room. Well, desk.
The cores are in standby elegance.
Nothing to roast. Try again later.
The process list is having a quiet one.
Not a single spike in sight.
The CPU is on a low-effort streak.
Calm, collected and mostly idle.
Your machine has its weekend face on.
Minimal load. Maximum composure.
The silicon is snoozing.
A gentle hum of almost nothing.
The kernel is reading the newspaper.
Your cores are lounging in the sun.
Nothing heavy. Just vibes.
The processor is keeping it low-key.
No fires to put out today.
Everything is under control. Boringly so.
This machine is the picture of patience.
The CPU is taking the scenic route.
Light work. Lighter mood.
Your machine is breathing easy.
Peaceful. Productive. Possibly asleep.
The task queue is empty and proud.
)lines";

// Many processes or a project at work, with no one culprit.
constexpr std::string_view busyBank = R"lines(
Everyone brought a plus-one. Your CPU noticed.
A group project. Your CPU does the work.
Your CPU is funding the vision.
Many hands make a heavy load.
The process table is a crowded room.
Your cores are juggling. Mostly catching.
It’s a team effort, and the team is large.
Every core has been assigned homework.
The scheduler is earning its salary today.
Busy, busy, busy. Your CPU says hi.
A lot of small jobs add up to one big one.
Your processor is running a marathon.
The threads are forming a queue.
Plenty of activity, no single villain.
Your CPU is multitasking with gusto.
The load average has ambitions.
All hands on deck. All cores too.
Your machine is at the office late.
The kernel is directing traffic.
Rush hour on the CPU bus.
Your cores are on a double shift.
Everybody wants a slice of the CPU.
Work is happening. Lots of it.
The build is building. Or something is.
A busy machine is a useful machine.
Your CPU is spread thin but smiling.
The process list reads like a guest list.
The cores have rolled up their sleeves.
It takes a village to use this much CPU.
Your machine is in full productivity mode.
No one hog. Just a very hungry crowd.
The scheduler’s dance card is full.
Your processor is doing overtime.
So many processes, so little idle time.
The CPU is hosting a busy afternoon.
Compiling, indexing or plotting. Busy.
Your cores are all in the meeting.
A productive hum with some extra hum.
Your machine is pulling its weight.
The workload has spread out nicely.
Everyone is working. Nobody is resting.
The task queue is getting ambitious.
Your CPU has a packed calendar.
The threads are busy being threads.
Load is shared. Effort is not small.
Your machine is in crunch time.
The processor is wearing many hats.
Lots of little jobs, all well fed.
The cores are working as a team.
Your CPU is the busiest one in the room.
Busy enough to skip lunch.
The project is in full swing.
Your processor is taking on a lot.
Plenty of tasks, all in motion.
The CPU is hard at work. Give it a minute.
A collective effort, billed to your CPU.
Your cores have joined a work party.
The kernel is very popular right now.
Everything is running. At once.
The load is shared like a pizza.
Your machine is making things happen.
Productivity detected across the board.
The scheduler is solving a tight puzzle.
Busy is the new normal. For now.
Your CPU is doing a bit of everything.
Many processes, one shared headache.
The cores are all pulling together.
Your machine is working the room.
Your processor has a full inbox.
The process list keeps scrolling.
There’s a lot going on under the hood.
A crowd of processes, each asking nicely.
Your CPU is covering for everyone.
Every thread has somewhere to be.
Work is distributed. So is the blame.
The machine is buzzing with purpose.
Your cores are hustling in harmony.
The CPU is busy, but nobody is guilty.
A little bit of everything, all at once.
Your processor is running errands.
The workload is a potluck dinner.
The kernel is juggling plates.
Your machine is on a productivity streak.
Lots of chatter in the process table.
Your CPU has entered a busy season.
Some assembly required. All of it now.
Your cores are earning their keep.
This is a proper day’s work.
The processes are holding a convention.
Your CPU is the group chat everyone uses.
It’s getting crowded in the run queue.
Your machine is working, not idling.
The threads are lined up around the block.
Busy hands, warm silicon.
Your CPU is running a small city.
Many tasks. One very patient processor.
The load is heavy but well shared.
Everyone is busy. Even the helpers.
Your cores are fully booked.
A healthy amount of chaos in progress.
)lines";

// One group hogging the CPU: an application, a project, a system group or "A process".
constexpr std::string_view appBank = R"lines(
{app} is really committed to this bit.
{app} has expensive taste in CPU.
{app} is a very demanding houseguest.
{app} is eating the CPU for breakfast.
{app} has claimed the biggest slice.
{app} wants all the cores. All of them.
{app} is working harder than everyone else.
{app} has opinions and cycles to spend.
{app} is the main character today.
{app} is hogging the spotlight.
{app} has the CPU on speed dial.
{app} ordered the whole menu.
{app} is running the show right now.
{app} is really going for it.
{app} has found something to obsess over.
{app} is on a CPU shopping spree.
{app} is taking up the whole couch.
{app} is doing a lot. A whole lot.
{app} has entered beast mode.
{app} is hungry. Very hungry.
{app} is the reason your cores are busy.
{app} is keeping the scheduler busy.
{app} is in training for something big.
{app} has a lot on its mind.
{app} refuses to share the processor.
{app} is the loudest one in the room.
{app} has taken the CPU hostage. Politely.
{app} is working overtime. Unpaid.
{app} is living its best CPU life.
{app} has decided to be ambitious.
{app} is top of the CPU charts.
{app} is on a very busy streak.
{app} has the cores on a tight leash.
{app} is not here to take it easy.
{app} has a big appetite for cycles.
{app} is definitely up to something.
{app} would like more CPU, please.
{app} is running like there’s no tomorrow.
{app} is burning cycles with enthusiasm.
{app} has moved into your processor.
{app} is the headline act tonight.
{app} is throwing a CPU party.
{app} takes multitasking very seriously.
{app} has borrowed the CPU indefinitely.
{app} is busy being important.
{app} brought a big workload to the table.
{app} has no intention of slowing down.
{app} is holding the CPU’s attention.
{app} is giving it one hundred percent.
{app} is in the zone. The CPU zone.
{app} is crunching numbers like snacks.
{app} has a to-do list the size of a kernel.
{app} is pulling a long shift.
{app} is the current CPU champion.
{app} is flexing on the other processes.
{app} has turned the dial up to eleven.
{app} wants your undivided attention.
{app} is running a personal marathon.
{app} has a healthy CPU habit.
{app} is doing the heavy lifting.
{app} is making the cores earn their keep.
{app} is very busy. Do not disturb.
{app} is really leaning into the work.
{app} has big plans for your CPU.
{app} is the star of the process list.
{app} has reserved every table.
{app} is monopolising the processor.
{app} is in a very productive mood.
{app} takes the lion’s share of CPU.
{app} is pushing the cores around.
{app} is on a mission. A CPU mission.
{app} has asked for more than its share.
{app} is treating the CPU like a buffet.
{app} is powering through something big.
{app} is keeping everyone else waiting.
{app} has claimed the fast lane.
{app} is very invested right now.
{app} is the busiest tenant in the building.
{app} is spinning up big ideas.
{app} runs the place at the moment.
{app} is using the CPU as a gym.
{app} is on the clock and billing hard.
{app} has discovered the turbo button.
{app} is thinking very hard about something.
{app} will not be ignored.
{app} is having a CPU-intensive day.
{app} has taken the wheel.
{app} is out-working the whole queue.
{app} is chewing through cycles.
{app} has an all-you-can-compute pass.
{app} is working like it’s a deadline.
{app} is the CPU’s favourite customer.
{app} has rolled up its sleeves.
{app} is at the front of every queue.
{app} is committed. Extremely committed.
{app} is sprinting, not jogging.
{app} is the heavyweight in the ring.
{app} has the processor’s full attention.
{app} is running at full enthusiasm.
{app} is writing the CPU’s biography.
)lines";

// The system asking for cooling, never claiming the cause.
constexpr std::string_view thermalBank = R"lines(
Your machine would like a word. And a cold drink.
The thermal plot thickens.
Thermal pressure has joined the meeting.
Things are getting toasty in here.
The system is asking for a breather.
Your machine could use some fresh air.
It’s warm in the silicon neighbourhood.
The temperature has entered the chat.
Heat advisory for your processor.
Your machine is sweating the details.
Someone turn down the thermostat.
The system would like to cool off.
Your machine is running a slight fever.
The silicon is feeling the heat.
Warm enough to proof bread.
The system has requested a cooler room.
Thermal management is on the case.
Your machine is a little hot under the collar.
A gentle thermal complaint has been filed.
The temperature is making headlines.
Your processor would like an ice pack.
Things are heating up. Literally.
The system says: easy does it.
Your machine is warming to the task.
Cooling has become a priority.
Heat is building. The system noticed.
Your hardware is asking for mercy.
The thermal budget is under review.
Your machine is warmer than usual.
It’s sauna season for the silicon.
The system is watching the thermometer.
A warm spell has reached your machine.
Your desk just got a little warmer.
Thermal forecast: hot, with a chance of slowdowns.
Your machine is running warm. Noted.
The heat is on. The system knows.
Temperature is climbing the charts.
Your processor is feeling the summer.
Cool it, says the system.
The system would appreciate some chill.
Your silicon is in a warm mood.
Thermal limits are being consulted.
Your machine has gone full tropical.
It’s getting hot. Stay calm.
The system is managing the heat.
Your hardware is asking for shade.
Warm. Getting warmer. Still warm.
The processor is toasting nicely.
Your machine could fry an idea.
The system has issued a heat memo.
Your circuits are a bit too crispy.
Heat levels: noticeable.
The system requests a cooldown period.
Your machine is feeling the pressure.
Temperatures are above average today.
Your processor has broken a sweat.
The thermal situation is developing.
A cooling break has been requested.
The system is running hot and careful.
Your machine would prefer a colder climate.
Heat is up. Patience is down.
The system is keeping an eye on the heat.
Warm air, warm circuits, warm feelings.
Your machine is slightly overcooked.
Somebody open a window.
The thermometer is getting attention.
Your hardware is sending heat signals.
It’s toasty. The system has concerns.
Thermal pressure is up. Details pending.
Your machine is in a heated moment.
The system could use a cool breeze.
Your processor would like a winter break.
Warmer than a fresh laundry pile.
The system is politely overheating.
Heat is the topic of the day.
Your machine is doing a slow roast.
The system wants things cooler, please.
Hot take: your machine is hot.
The silicon could use a cold compress.
Thermal levels have raised an eyebrow.
Your machine is warm-blooded today.
The system is in cooling mode.
Temperature first, everything else second.
Your processor is keeping warm. Too warm.
The heat is being handled. Slowly.
The system has thermal feelings.
Warmth detected. Cooling requested.
Your machine is asking for a timeout.
Running warm is not a personality.
The system has put heat on the agenda.
Your circuits are basking a bit much.
The thermal story has a new chapter.
The system is taking its temperature.
Your machine is at a gentle simmer.
It’s a warm one in the case today.
The system wants to cool its jets.
Cooling is now the main quest.
Your machine is feeling a bit feverish.
The system is sweating the small stuff.
Heat has the floor. Cooling has the mic.
)lines";

// Fans near top speed, in aviation terms.
constexpr std::string_view takeoffBank = R"lines(
Your machine has requested clearance for takeoff.
Cabin crew, prepare for localhost.
Please fasten your USB cables.
Tower, we are cleared for departure.
The fans have reached cruising altitude.
Prepare for turbulence on the desk.
Engines at full thrust. Seatbelts on.
This machine is now boarding.
Now taxiing to the runway.
Wheels up in three, two, one.
The fans filed a flight plan.
Your desk is now an airport.
Please return your seat to upright.
We have liftoff. Almost.
Ground control, we have a situation.
Your fans are breaking the sound barrier.
Flight attendants, arm the doors.
The machine is climbing steadily.
Jet stream detected under the desk.
Your fans are chasing Mach 1.
Captain speaking: expect some noise.
Runway clear. Fans at full speed.
The propellers are spinning with intent.
Prepare for departure. Snacks not included.
This is your fan speaking.
Please keep your hands inside the case.
Cleared for takeoff on runway localhost.
The fans are at maximum thrust.
Altitude gained. Patience required.
Your machine is applying for a pilot licence.
Boarding pass scanned. Fans engaged.
Hold on to your coffee. Liftoff imminent.
Your desk may experience a slight breeze.
Turbines spinning. Destination unknown.
The cockpit is getting loud.
Please stow your loose papers.
The fans are going supersonic.
In case of noise, remain calm.
We’re now flying at maximum fan speed.
The jet engines are warmed up.
Control tower reports a very loud desk.
Your machine is taking the scenic flight.
Full throttle on the cooling runway.
The fans have clearance. And ambition.
Estimated time of departure: now.
Your machine is approaching escape velocity.
Mayday? No, just very busy fans.
Please switch your devices to flight mode.
The fans are doing a pre-flight check.
Liftoff sequence initiated.
Your machine has joined the air force.
Propellers at top speed. Hold tight.
Expect delays due to heavy fan traffic.
Prepare for a noisy ascent.
The landing gear is up.
Your machine is now a frequent flyer.
Aviation enthusiasts would be proud.
The fans are at takeoff power.
Next stop: the stratosphere.
A smooth flight is not guaranteed.
Please remain seated until the fans calm.
The turbines are singing.
Your desk is on the departures board.
Air traffic control has noticed.
Fans at full blast. Departure confirmed.
This flight is running ahead of schedule.
Check your overhead bins. It’s windy.
Your machine is ready for the long haul.
The fans are on afterburner.
Please enjoy the in-flight noise.
Gate closed. Fans spinning. Here we go.
The autopilot is off. The fans are on.
Takeoff roll in progress.
Your machine has earned its wings.
The fans are rehearsing for an air show.
Flight level: maximum.
Clear the runway. Fans coming through.
Your desk is generating lift.
Buckle up. The fans mean business.
Ready for vertical takeoff.
The fans are cleared for high altitude.
Pilot to fans: that’s quite enough.
We are experiencing fan turbulence.
The hangar doors are open.
Your machine is going for orbit.
All engines go. Loudly.
Passengers, please mind the draught.
The fans would like a window seat.
Your desk is now in a holding pattern.
Prepare for a loud and proud ascent.
Top speed reached. Altitude pending.
The fans are collecting frequent flyer miles.
Cruising speed? More like sprinting speed.
The runway lights are on.
Your machine is doing its best jet impression.
The departure lounge is very noisy.
Full power to the fans. Ascending.
The fans are waving at passing planes.
This machine is ready to fly south.
Seat backs upright. Fans at maximum.
)lines";

// Fans moving a lot of air.
constexpr std::string_view vacuumBank = R"lines(
A very expensive way to move air.
Your fans are putting in a shift.
Air support has increased its budget.
The fans are rearranging the air.
Your machine is vacuuming the desk.
Air is being moved. Vigorously.
The fans have a lot to say.
Your machine doubles as a desk fan.
The breeze is coming from inside the case.
The fans are working the crowd.
Airflow is up. Noise is too.
Your machine is inhaling deeply.
The fans are on a cardio routine.
Somewhere, air is being relocated.
Your fans have found their voice.
The cooling crew is hard at work.
Your machine is breathing heavily.
The fans are spinning up a storm.
A strong breeze is blowing through.
Your fans are in a hurry.
Wind speed: noticeable.
The fans would like a raise.
Your machine is auditioning as a blower.
Air in, air out. Repeat quickly.
The fans are doing the heavy breathing.
Your desk is now mildly windy.
The fans are running laps.
Cooling airflow has been upgraded.
Your fans are humming a busy tune.
The air is getting a thorough workout.
The fans are spinning with purpose.
Your machine is catching a breeze.
Extra air, delivered fresh.
The fans are clocking overtime.
Your machine is a small wind tunnel.
The air conditioning is in-house.
Fans are spinning. Dust is nervous.
Your machine has turned on the blower.
The fans are going for a personal best.
Breezy, with a chance of whirring.
The cooling department is busy.
Your fans are pulling in fresh air.
The whirring has begun.
The fans are making themselves heard.
Your machine is exhaling loudly.
Air moves. Fans groove.
The fans are spinning like records.
Your desk has a new weather system.
Cooling is happening at speed.
Your fans are having a busy day.
The fans are pushing air around.
Your machine is doing breathing exercises.
The blowers are blowing.
Fan speed: enthusiastic.
Your machine is airing its grievances.
A stiff breeze from the vents.
The fans are on a windy streak.
Your fans are spinning at a brisk clip.
The air is moving faster than usual.
Your machine is working up a draught.
The fans have joined the conversation.
Air circulation: very much happening.
The fans are sweeping out the heat.
Your machine is whistling while it works.
The fans are turning the volume up.
A windy spell inside the case.
Your fans are keeping the air fresh.
The fans have picked up the pace.
Your machine is generating a breeze.
Cooling airflow: generous.
The fans are running at a good clip.
Your fans are doing laps of the case.
The vents are busy today.
Your machine is a very small hurricane.
The fans are on double duty.
Whirring at a respectable volume.
Your fans are fully awake.
The air is getting the express treatment.
Your machine is blowing off steam.
The fans are pushing their limits. Almost.
A lot of air for such a small box.
Your fans are doing the rounds.
The fans are spinning a good story.
The airflow has gone premium.
Your machine is fanning the flames. Kindly.
Fans spinning, air flowing, all good.
The breeze is part of the service.
Your fans are stirring things up.
The fans are really into it now.
Your machine has a strong exhale.
The cooling breeze is on the house.
Fans at high speed. Air on the move.
Your machine is keeping the air busy.
The fans have entered their loud era.
A gusty day under the desk.
Your fans are whisking the heat away.
The fans are getting their steps in.
Your machine is making a lot of wind.
Air is on the move. Quite a lot of it.
The fans are spinning like they mean it.
)lines";

// A server still running after its agent left.
constexpr std::string_view forgottenBank = R"lines(
The agent clocked out. The server didn’t.
Someone forgot to close up shop.
Localhost is still holding the table.
The agent left. The server stayed for dessert.
A server is still running the night shift.
The party ended. The server didn’t notice.
An orphaned server is still on duty.
The agent went home. Its server kept working.
A server is waiting for a boss who left.
The lights are on, but the agent’s gone.
A lonely server is still taking requests.
This server didn’t get the memo.
The agent exited stage left. The server stayed.
A server is guarding an empty office.
Still serving. Nobody ordered.
The agent’s gone. The port is still open.
A forgotten server hums in the background.
The server is working without a manager.
One server, zero supervisors.
The agent packed up. The server unpacked.
A server is still keeping the lights on.
Left behind, still listening.
The server is waiting by the phone.
The agent logged off. The server logged on.
A server outlived its agent.
Somebody left a server running.
The server is holding a seat for nobody.
A leftover server is still on the clock.
The agent is gone. The server is loyal.
This server is working off the books.
A server is still serving an empty room.
The agent checked out. The server checked in.
Still running, long after the credits.
A server is guarding a finished task.
The agent’s shift ended a while ago.
A server is still answering the door.
The agent left the oven on.
A server is keeping the port warm.
The server stayed after closing time.
A ghost of a session, still serving.
The agent took a bow. The server kept going.
Nobody told the server it’s over.
A server is idling at the curb.
The server is on overtime without a boss.
The agent said goodbye. The server waved.
A leftover process is serving localhost.
The agent is gone. The meter is running.
The server forgot to go home.
A server is working a dead-end shift.
The agent left the tap running.
One server still believes in the mission.
The port is open. The agent is not.
A server is still on call for no one.
Abandoned, but still answering.
The agent left the engine idling.
The server is still waiting for orders.
A server kept its post after the agent left.
The cleanup crew hasn’t arrived yet.
A server is listening to an empty room.
The agent finished. The server didn’t get it.
This server missed the closing bell.
The agent’s work is done. The server’s isn’t.
A server is still running a finished errand.
The agent vanished. The server persists.
Localhost has a lingering guest.
A server stayed behind to tidy nothing.
The agent left a server on the stove.
An unattended server is still at work.
The agent is gone. Its server holds the port.
A server is keeping a long-gone promise.
Still serving, long after last orders.
The agent dashed out. The server stayed put.
A server is still at the reception desk.
The agent went offline. The server didn’t.
A server is stuck on a job nobody needs.
This server is waiting for a curtain call.
The agent moved on. The server didn’t.
The last one out forgot the server.
A server is minding an empty workshop.
The agent left. The server kept the tab open.
A server is running on autopilot.
The session ended. The server didn’t hear.
A server has been left to its own devices.
The agent’s gone fishing. The server’s not.
A server is still humming the last song.
The agent is out. The server is on.
A server is holding the fort alone.
The server is still punching the clock.
Nobody’s home, but the server is open.
A server has outstayed its welcome.
The agent left a job half cleaned up.
A server is working for a missing boss.
The agent’s gone quiet. The server hasn’t.
A stray server is still listening.
The server is keeping a port for nobody.
The agent left a server in the hallway.
A server is doing unpaid overtime.
Still up. Still serving. Still alone.
The agent left the light on for the server.
The agent signed off. The server didn’t.
)lines";

// Similar servers of one project.
constexpr std::string_view duplicateBank = R"lines(
One project. Several servers. Zero chill.
Your localhost has a cloning problem.
Your servers are having a family reunion.
Déjà vu on several ports.
Same code, same command, different ports.
The servers came in matching outfits.
Twins on localhost. Maybe triplets.
One project, many copies, one CPU.
Your servers are seeing double.
Copy, paste, serve. Repeat.
The same server, now in multiple flavours.
Several servers walked into a project.
Your project has a lot of siblings running.
Localhost is running a cover band.
Identical servers, distinct ports.
The servers are multiplying.
A server and its doppelgänger.
Your project started a server collection.
Same worktree, different ports, more servers.
The sequel server is already running.
Your servers are having a sibling rivalry.
Another one? Another one.
Localhost is hosting a twin convention.
The servers are in a hall of mirrors.
Your project launched a matching set.
More servers than the project asked for.
The servers are repeating themselves.
A server, a copy, and a copy of the copy.
Your ports are full of lookalikes.
Duplicate servers, double the fun.
Your project has a server echo.
The same server, several times over.
The servers are wearing name tags.
One project is running a whole family.
Servers in bulk. Discount not included.
The servers have started a choir.
Your localhost is stuck on repeat.
Identical twins, separate ports.
The servers are all saying the same thing.
A project with a server for every mood.
The servers are forming a tribute act.
Lots of servers, one idea.
The servers are playing follow the leader.
Your project is serving in stereo.
One server was fine. Now there are more.
The servers have cloned their homework.
Several servers, all from one worktree.
The family reunion is on several ports.
Spot the difference: it’s the port.
Your servers have a copy habit.
The project has a surplus of servers.
Servers, served in duplicate.
A matching set of servers, now open.
The servers are comparing notes.
Your project is running a server buffet.
These servers look awfully familiar.
Same script, new port, again.
The servers formed a conga line.
One more server for the collection.
The servers are holding hands.
Your project hired the same server twice.
A server family portrait, on many ports.
These servers share a worktree and a vibe.
The servers are in synchronised swimming.
Your localhost has a mirror problem.
The servers all had the same idea.
Redundancy, but not the planned kind.
The project’s servers came as a set.
The servers are taking turns being the same.
Several servers, one shared command.
The servers are reading from one script.
The same server is answering on all lines.
Your project is serving with backup singers.
The servers are forming a queue of clones.
Double-booked localhost, again.
The servers are quite the lookalike contest.
Your project is hosting a server sleepover.
The clones are up and listening.
A project with a server for every port.
Your servers are twinning today.
The servers showed up in a group.
A lot of the same, on different ports.
The servers are practising duplication.
Your project is stuck in a copy loop.
One worktree, a handful of servers.
The servers agreed to disagree on ports.
The project brought extras. They are servers.
A server echo is bouncing around localhost.
The servers are all wearing the same hat.
Your localhost is doing an impression.
Copies of copies, all listening.
The servers are a matching pair. Or more.
This project is running in duplicate.
Your servers have multiplied quietly.
The same command, launched more than once.
The servers are having a reunion tour.
Localhost is seeing familiar faces.
Same project, several ports, one idea.
A cluster of lookalikes on localhost.
Your project’s servers came in multiples.
)lines";

// No reliable reading yet; never a verdict on the load.
constexpr std::string_view unknownBank = R"lines(
The plot is still buffering.
Gathering evidence. Stay suspicious.
The jury needs more data.
Reading the room. Give it a second.
Still counting the processes.
Measurements are on their way.
The numbers are still arriving.
Hold that thought. Data incoming.
No verdict yet. The evidence is pending.
Investigating. Please stand by.
The detective is still on the case.
Tuning the instruments.
The readings are still loading.
Too early to tell. Stay tuned.
Sampling the situation.
The picture is still developing.
The facts are still assembling.
One moment. Counting cores and culprits.
Collecting clues from the process table.
The machine is being interviewed.
Data is on the way. Patience.
The verdict will be announced shortly.
The case file is still open.
Peeking under the hood. Please hold.
The sensors are clearing their throats.
The first numbers are still in transit.
No reliable readings yet.
Figuring out who is doing what.
Assessing the scene. Carefully.
The report is still being written.
The investigation has just begun.
Loading the gossip. One moment.
The census is still counting.
Taking notes. Conclusions later.
The first sample is on its way.
Still asking around the process table.
Processing the processes.
No comment until the numbers arrive.
The magnifying glass is out.
Nothing to report. Not yet, anyway.
The measuring tape is still unrolling.
The scorecard is still blank.
Listening closely. Judging later.
The evidence is in the mail.
Getting the lay of the land.
Waiting for the numbers to settle.
The survey is still in progress.
Reading the kernel’s diary.
The witnesses are being questioned.
Calibrating the sarcasm.
A verdict needs evidence. Collecting it.
The data is fashionably late.
Counting sheep. Also threads.
The inspector has just arrived.
Give it a moment to size things up.
Still piecing the story together.
The fog has not lifted yet.
Stay tuned for the full story.
The first clues are trickling in.
Observing. Not judging. Yet.
Tallying up the suspects.
The radar is still sweeping.
Loading the facts. Facts take time.
A closer look is underway.
The roast needs a few more ingredients.
The kitchen is still reading the order.
Details will follow shortly.
Still sorting out who is who.
Checking the process table twice.
The snapshot is still coming into focus.
The clipboard is out. Notes are pending.
Reserving judgement for now.
The numbers need a minute.
The audit is still running.
Information is trickling in slowly.
Still looking for reliable readings.
The crystal ball is out of order.
Asking the processes a few questions.
The situation is still loading.
The forecast is not in yet.
Investigation mode: on.
The scoreboard is still warming up.
Measuring twice. Roasting once.
Fact-finding in progress.
The inquiry continues.
Still waiting on the lab results.
Please hold. The facts are on another line.
The data needs to get its story straight.
Studying the evidence board.
The map is still being drawn.
The numbers are shy today.
No hasty conclusions here.
Putting the puzzle together.
The readings have not checked in yet.
Collecting samples. Results pending.
The briefing is almost ready.
Still reading the fine print.
Hard to say. Harder to measure.
Wait for it. The data is coming.
The case is open. The jury is out.
)lines";

// The name in the first column is more than a label, because RoastEngine::draw builds its stored
// keys from it, such as "deck-v2:calm:cursor". Renaming a bank therefore starts a new deck under
// the new name, while the old entries stay in `choices`, since pruning there looks only at the
// prefix. The order of the jokes inside a text matters too: a deck works with line indices, so
// moving a joke changes what a given seed and cursor produce.
const std::array<std::pair<std::string_view, std::string_view>, 9> bankTexts{{
    {"calm", calmBank},
    {"busy", busyBank},
    {"app", appBank},
    {"thermal", thermalBank},
    {"takeoff", takeoffBank},
    {"vacuum", vacuumBank},
    {"forgotten", forgottenBank},
    {"duplicate", duplicateBank},
    {"unknown", unknownBank},
}};

// Topic to bank, in the order the topic map is built.
const std::array<std::pair<std::string_view, std::string_view>, 14> topicBanks{{
    {"quiet", "calm"},
    {"fanless", "calm"},
    {"workload", "busy"},
    {"development", "busy"},
    {"app", "app"},
    {"figma", "app"},
    {"system", "app"},
    {"warm", "thermal"},
    {"thermal", "thermal"},
    {"takeoff", "takeoff"},
    {"vacuum", "vacuum"},
    {"forgotten", "forgotten"},
    {"duplicate", "duplicate"},
    {"unknown", "unknown"},
}};

} // namespace

// Lists the names in table order, "calm" first and "unknown" last, whereas iterating banks() goes
// alphabetically from "app". RoastEngine::fixedSeeds walks this list to write one seed per bank,
// so a bank added to the table gets its preview seed without another edit. The returned reference
// stays valid between calls because the list is a function-local static.
const std::vector<std::string> &RoastLibrary::bankNames() {
    // The lambda is called on the spot and runs only for the first caller; the language makes
    // concurrent first callers wait until the list is complete. Since the result is const, it can
    // then be read by reference without a lock.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> list;
        // The length 9 is part of the array's type and has to follow the rows. One row too many
        // does not compile, but a length larger than the number of rows leaves an empty pair at
        // the end, which this loop would list as a bank without a name. The binding has to name
        // both halves of the pair, although only the name is needed here.
        for (const auto &[name, text] : bankTexts)
            list.emplace_back(name);
        // Returned by name, so the vector is moved or built in place and its strings are not
        // copied again.
        return list;
    }();
    return names;
}

// Maps each bank name to its jokes. RoastEngine::draw keeps a reference to one of these vectors
// while it works and takes the vector's size as the deck length, so the contents must stay fixed,
// which the const map ensures. A bank needs at least two jokes: the deck divides by the count, and
// it avoids a repeat between two cycles by exchanging the first two entries of the order.
const std::map<std::string, RoastLibrary::Lines> &RoastLibrary::banks() {
    // Caching matters because draw() asks for this map on each call. The texts are cut on the
    // first one; later calls cost little more than a check that the static is initialised.
    static const std::map<std::string, Lines> map = [] {
        std::map<std::string, Lines> built;
        // The number of lines that entries() returns is the number draw() divides by, so adding or
        // removing a joke shifts saved positions. A cursor of 250 means cycle 2, slot 50 with 100
        // lines, but cycle 2, slot 0 with 125. The emplace keeps the first of two equal keys: a
        // second row with the same bank name would be ignored here without an error, while
        // bankNames() would still list it twice.
        for (const auto &[name, text] : bankTexts)
            built.emplace(std::string(name), entries(text));
        return built;
    }();
    return map;
}

// Gives each topic its own copy of its bank's jokes, so "quiet" and "fanless" hold equal but
// separate vectors. RoastEngine::lines() hands this map out, whereas draw() goes through bank()
// and banks() and does not read it. The table's order is not visible to callers, because the map
// sorts by key: "app" comes first although "quiet" heads the table. Lines from the app bank are
// copied with their "{app}" marker still in place.
const std::map<std::string, RoastLibrary::Lines> &RoastLibrary::topics() {
    // Building this map calls banks(), which completes its own map first if nobody has asked for
    // it yet. The dependency has to stay one-way. If banks() came to call topics(), this static
    // would be entered again during its own initialisation, which is undefined behaviour.
    static const std::map<std::string, Lines> map = [] {
        std::map<std::string, Lines> built;
        // Here at() acts as a check on the two tables: a bank name in topicBanks that has no row
        // in bankTexts throws std::out_of_range instead of producing a topic without jokes. An
        // exception leaves the static uninitialised, so the next call would try again and throw
        // again. The names present all resolve, for example "figma" to "app" and "warm" to
        // "thermal". Since at() returns a const reference, emplace copies the vector and leaves
        // the bank untouched.
        for (const auto &[topic, bankName] : topicBanks)
            built.emplace(std::string(topic), banks().at(std::string(bankName)));
        return built;
    }();
    return map;
}

// Resolves a topic to the bank whose jokes and deck it uses: "development" gives "busy", and
// "system" gives "app". The deck keys are made from this result, so "quiet" and "fanless" move one
// cursor together and do not repeat each other's jokes within a cycle. The argument must be a
// topic, not a bank name. Some words are both, such as "thermal", but "busy" is only a bank, so
// passing it gives "calm".
std::string RoastLibrary::bank(std::string_view topic) {
    // With so few rows a linear scan is enough, and it can compare views without building a
    // std::string key. The first matching row wins, which agrees with topics(), where emplace also
    // keeps the first entry for a key. When a topic is added, the array length of 14 must grow
    // with it. A length larger than the number of rows leaves a pair with an empty bank name, and
    // at() in topics() would throw on it.
    for (const auto &[name, bankName] : topicBanks) {
        // The comparison is exact and case-sensitive, so "Quiet" does not match the "quiet" row
        // and ends at the fallback below.
        if (name == topic)
            return std::string(bankName);
    }
    // A topic without a row gets calm jokes, not the "unknown" bank, which has a topic row of its
    // own and is found by the loop. Such a topic causes no error and advances the same deck as
    // "quiet", so a new topic needs its row in topicBanks to get fitting lines. Whatever is
    // returned here must exist in bankTexts, because draw() passes it straight to banks().at(),
    // which throws for an unlisted name.
    return "calm";
}

// Returns a bank's raw string as written, including the newline directly after the opening
// delimiter and the one after the last joke; a caller who wants single jokes passes it through
// entries(). It expects a bank name where bank() expects a topic, so "thermal" finds a text and
// "warm" does not. The view refers to a string literal, which exists for the whole run, so nothing
// is copied and the caller has no lifetime to manage.
std::string_view RoastLibrary::text(std::string_view bank) {
    // Searches the table itself and not banks(), so asking for a text does not cause the banks to
    // be cut.
    for (const auto &[name, text] : bankTexts) {
        if (name == bank)
            return text;
    }
    // A name without a row yields a view of size zero, which a caller can detect with empty();
    // banks().at() would throw for the same name. Passing this view on to entries() is fine: its
    // loop runs once, finds no newline, keeps nothing and ends, so the result is an empty list.
    return {};
}

// Cuts a text at its newlines and keeps the non-empty pieces in order. Take "\nAb\nC\n", which has
// six characters. The first newline is at 0, so the piece before it is empty and is skipped. From
// 1 the next newline is at 3, which gives "Ab"; from 4 it is at 5, which gives "C". The search
// from 6 finds nothing, the empty rest is skipped, and the result holds "Ab" and "C".
RoastLibrary::Lines RoastLibrary::entries(std::string_view text) {
    // The list owns its strings, so it stays usable after the characters behind `text` are gone.
    Lines lines;
    std::size_t start = 0;
    // After a trailing newline, start equals the size, so one more pass runs on an empty rest and
    // adds nothing. The loop is sure to end, because each pass moves start at least one character
    // forward.
    while (start <= text.size()) {
        // Searching for a single byte does not split a multi-byte character in UTF-8, since the
        // newline byte does not occur inside one. The curly apostrophes and accented letters in
        // the banks therefore stay whole. Starting the search at the size is allowed and reports
        // npos.
        std::size_t end = text.find('\n', start);
        // Lets a last line without a newline run to the end of the text. The replacement has to
        // come before the arithmetic below: npos is the largest std::size_t, so end + 1 would wrap
        // to 0 and the loop would start over from the beginning without ever finishing.
        if (end == std::string_view::npos)
            end = text.size();
        // Two newlines in a row, or one at the very start, make end equal to start, and that piece
        // is dropped. The raw strings depend on this, because each opens with a newline right
        // after its delimiter. Without the test a bank would gain blank jokes at its beginning and
        // end, and both would count towards the deck length and could be drawn as a headline.
        // Nothing is trimmed, so a line made only of spaces would be kept, and the comment lines
        // above the banks stay out because they lie outside the strings.
        if (end > start)
            lines.emplace_back(text.substr(start, end - start));
        // Steps past the newline so that it belongs to neither piece. When end was set to the
        // size, start becomes one more than the size, which is what stops the loop.
        start = end + 1;
    }
    return lines;
}

} // namespace caldrix
