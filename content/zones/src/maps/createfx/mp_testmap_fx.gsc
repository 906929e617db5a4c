// _createfx generated. Do not touch!!
#include common_scripts\utility;
#include common_scripts\_createfx;

main()
{
	// CreateFX fx entities placed: 3

	ent = createOneshotEffect( "impact" );
	ent.v[ "origin" ] = ( 0, 128, 48 );
	ent.v[ "angles" ] = ( 270, 0, 0 );
	ent.v[ "fxid" ] = "impact";
	ent.v[ "delay" ] = -15;

	ent = createExploder( "impact" );
	ent set_origin_and_angles( ( 0, -128, 48 ), ( 0, 0, 0 ) );
	ent.v[ "fxid" ] = "impact";
	ent.v[ "delay" ] = 0.5;
	ent.v[ "exploder" ] = "1";

	ent = createReactiveEnt();
	ent.v[ "origin" ] = ( 128, 0, 16 );
	ent.v[ "angles" ] = ( 0, 0, 0 );
	ent.v[ "soundalias" ] = "null";
	ent.v[ "reactive_radius" ] = 128;
}
