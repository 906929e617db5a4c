// The test map's fog: the room's own, a denser one around the crate, and the fog of the crate's
// light set.
main()
{
	ent = maps\mp\_art::create_vision_set_fog( "mp_testmap" );
	ent.startDist = 128;
	ent.halfwayDist = 2048;
	ent.red = 0.5;
	ent.green = 0.55;
	ent.blue = 0.6;
	ent.maxOpacity = 0.8;
	ent.transitionTime = 0;
	ent.sunFogEnabled = 0;

	ent = maps\mp\_art::create_vision_set_fog( "mp_testmap_crate" );
	ent.startDist = 16;
	ent.halfwayDist = 256;
	ent.red = 0.4;
	ent.green = 0.4;
	ent.blue = 0.4;
	ent.maxOpacity = 1;
	ent.transitionTime = 0.5;
	ent.sunFogEnabled = 0;

	ent = maps\mp\_art::create_vision_set_fog( "mp_testmap_pillar" );
	ent.startDist = 32;
	ent.halfwayDist = 512;
	ent.red = 0.3;
	ent.green = 0.35;
	ent.blue = 0.5;
	ent.maxOpacity = 0.9;
	ent.transitionTime = 1.5;
	ent.sunFogEnabled = 0;
}
