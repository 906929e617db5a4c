// The second test map's effect names, as its effect entities name them.
main()
{
	level._effect[ "flare" ] = loadfx( "vfx/lights/q7_test_flare" );
}
